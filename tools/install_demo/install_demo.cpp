// Runs an installer the way a person would, for the main job: accepts the
// proposed folder, asks for shortcuts, answers the overwrite question for
// all files, and saves pictures of the three windows on the way; then of
// what the system shows of the product: its entry in the list of programs
// and the installer's icon in a folder window.
//   install_demo SETUP.EXE PICTURE_FOLDER
// A file named like the package's first entry is put into the destination
// beforehand, so that the overwrite question comes up. Exit status: the
// installer's, or 2 when a window did not come.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "res/resource_ids.h"

namespace {

struct Search {
  DWORD process;
  int control;
  HWND found;
};

BOOL CALLBACK FindWindowWithControl(HWND window, LPARAM lparam) {
  auto* search = reinterpret_cast<Search*>(lparam);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  const bool wanted = search->control ? GetDlgItem(window, search->control) != nullptr
                                      : GetWindow(window, GW_OWNER) == nullptr;
  if (process == search->process && IsWindowVisible(window) && wanted) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// A visible window of the process holding the control; any of its
// top-level windows for control 0.
HWND Await(const PROCESS_INFORMATION& installer, int control) {
  for (int i = 0; i < 3000; ++i) {
    Search search = {installer.dwProcessId, control, nullptr};
    EnumWindows(FindWindowWithControl, LPARAM(&search));
    if (search.found) return search.found;
    if (WaitForSingleObject(installer.hProcess, 10) == WAIT_OBJECT_0) return nullptr;
  }
  return nullptr;
}

// The screen within the rectangle, as a 24-bit BMP file.
bool SavePicture(const RECT& area, const std::string& path) {
  const int width = area.right - area.left, height = area.bottom - area.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
  SelectObject(memory, old);

  BITMAPINFOHEADER info = {};
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  const DWORD row = DWORD((width * 3 + 3) & ~3);
  std::vector<BYTE> pixels(size_t(row) * height);
  const int rows = GetDIBits(memory, bitmap, 0, height, pixels.data(), reinterpret_cast<BITMAPINFO*>(&info),
                             DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  if (rows != height) return false;

  BITMAPFILEHEADER file = {};
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = DWORD(file.bfOffBits + pixels.size());
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  const bool written = std::fwrite(&file, sizeof file, 1, out) == 1 && std::fwrite(&info, sizeof info, 1, out) == 1 &&
                       std::fwrite(pixels.data(), 1, pixels.size(), out) == pixels.size();
  return std::fclose(out) == 0 && written;
}

RECT Bounds(HWND window) {
  RECT rect;
  GetWindowRect(window, &rect);
  return rect;
}

// Starts a program of the system, pictures its first window and closes it.
bool PictureProgramWindow(const std::string& command, const std::string& picture) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION program = {};
  std::string line = command;
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &program)) {
    return false;
  }
  HWND window = Await(program, 0);
  if (window) {
    // Above and beside the file the install opened, which holds the corner.
    SetWindowPos(window, HWND_TOPMOST, GetSystemMetrics(SM_CXSCREEN) / 2, 0, 0, 0, SWP_NOSIZE);
    Sleep(1000);  // let it fill its lists and paint
    SavePicture(Bounds(window), picture);
    PostMessageA(window, WM_CLOSE, 0, 0);
  }
  if (WaitForSingleObject(program.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(program.hProcess, 1);
  CloseHandle(program.hThread);
  CloseHandle(program.hProcess);
  return window != nullptr;
}

int Fail(const char* what) {
  std::fprintf(stderr, "install_demo: %s\n", what);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Fail("usage: install_demo SETUP.EXE PICTURE_FOLDER");
  const std::string pictures = argv[2];
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION installer = {};
  std::string command = std::string("\"") + argv[1] + "\"";
  if (!CreateProcessA(argv[1], command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &installer)) {
    return Fail("cannot start the installer");
  }

  HWND dialog = Await(installer, IDC_DESTINATION);
  if (!dialog) return Fail("no destination dialog");
  Sleep(300);  // let it paint
  SavePicture(Bounds(dialog), pictures + "\\destination.bmp");
  char destination[MAX_PATH] = {};
  GetDlgItemTextA(dialog, IDC_DESTINATION, destination, MAX_PATH);
  CreateDirectoryA(destination, nullptr);
  const std::string existing = std::string(destination) + "\\readme.txt";
  HANDLE file = CreateFileA(existing.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(file, "an older readme\r\n", 17, &written, nullptr);
    CloseHandle(file);
  }
  PostMessageA(GetDlgItem(dialog, IDC_CREATE_SHORTCUTS), BM_CLICK, 0, 0);
  PostMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);

  HWND question = Await(installer, IDC_CHOICE_OVERWRITE);
  HWND progress = Await(installer, IDC_FILE_PROGRESS);
  if (!question || !progress) return Fail("no overwrite question");
  // Both open at the screen's corner: set the question beside the progress
  // window so that one picture shows the two.
  const RECT under = Bounds(progress);
  SetWindowPos(question, nullptr, under.right + 8, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  Sleep(300);
  const RECT over = Bounds(question);
  SavePicture(under, pictures + "\\progress.bmp");
  SavePicture(over, pictures + "\\overwrite.bmp");
  // For this and every later file: a second run finds all of them there.
  PostMessageA(GetDlgItem(question, IDC_OVERWRITE_ALL), BM_CLICK, 0, 0);

  if (WaitForSingleObject(installer.hProcess, 60000) != WAIT_OBJECT_0) return Fail("the installer did not end");
  DWORD code = 2;
  GetExitCodeProcess(installer.hProcess, &code);
  std::printf("installed into %s, exit code %ld\n", destination, long(code));
  if (code != 0) return int(code);

  if (!PictureProgramWindow("control.exe appwiz.cpl", pictures + "\\programs.bmp")) {
    return Fail("no list of programs");
  }
  // The installer alone in a folder, as a user finds it after a download.
  char folder[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, folder);
  lstrcatA(folder, "ZT Release");
  CreateDirectoryA(folder, nullptr);
  const std::string setup = argv[1];
  const std::string copy = std::string(folder) + "\\" + setup.substr(setup.find_last_of("\\/") + 1);
  if (!CopyFileA(argv[1], copy.c_str(), FALSE) ||
      !PictureProgramWindow(std::string("explorer.exe \"") + folder + "\"", pictures + "\\icon.bmp")) {
    return Fail("no folder window");
  }
  DeleteFileA(copy.c_str());
  RemoveDirectoryA(folder);
  return 0;
}
