// Times installs from inside Wine, so that every program measured pays
// Wine's process start the same way. Each mode prints one number on stdout.
//   install_driver ours SETUP.EXE DEST     seconds from OK to the installer's
//                                          exit; stderr: peak_working_set N
//   install_driver dialog SETUP.EXE        seconds from start to the visible
//                                          destination dialog (then Cancel)
//   install_driver nsis SETUP.EXE DEST     seconds from Install to exit, for an
//                                          NSIS directory + instfiles installer
//   install_driver run PROGRAM [ARG...]    seconds from CreateProcess to exit
//   install_driver bare DEST FOLDERS FILES seconds to create FILES one-byte
//                                          files spread over FOLDERS folders
//   install_driver theme                   1 when visual styles are active
// Exit status: the program's exit code, or 2 when the driver failed.
#include <windows.h>
#include <psapi.h>
#include <uxtheme.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "res/resource_ids.h"

namespace {

// NSIS's directory field, inside the page dialog that its main window holds.
constexpr int kNsisDirectory = 1019;

double Now() {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return double(count.QuadPart) / double(frequency.QuadPart);
}

int Fail(const char* what) {
  std::fprintf(stderr, "install_driver: %s\n", what);
  return 2;
}

// The program's output goes to NUL: stdout carries only the driver's number
// (xcopy counts its files even with /Q).
bool Start(const std::string& command, PROCESS_INFORMATION* process) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE nul = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           OPEN_EXISTING, 0, nullptr);
  if (nul == INVALID_HANDLE_VALUE) return false;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nul;
  startup.hStdOutput = nul;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  std::string line = command;
  const bool started =
      CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, process);
  CloseHandle(nul);
  return started;
}

struct Search {
  DWORD process;
  int control;
  HWND top;
  HWND found;
};

// NSIS puts its fields one level down, in the page dialog: search every
// descendant, not only the direct children.
BOOL CALLBACK FindDescendant(HWND child, LPARAM lparam) {
  auto* search = reinterpret_cast<Search*>(lparam);
  if (GetDlgCtrlID(child) != search->control) return TRUE;
  search->found = child;
  return FALSE;
}

BOOL CALLBACK FindTop(HWND window, LPARAM lparam) {
  auto* search = reinterpret_cast<Search*>(lparam);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != search->process || !IsWindowVisible(window)) return TRUE;
  EnumChildWindows(window, FindDescendant, lparam);
  if (!search->found) return TRUE;
  search->top = window;
  return FALSE;
}

// Polls every millisecond or so: the time to the dialog is measured by it.
Search Await(const PROCESS_INFORMATION& process, int control) {
  const double give_up = Now() + 120;
  while (Now() < give_up) {
    Search search = {process.dwProcessId, control, nullptr, nullptr};
    EnumWindows(FindTop, LPARAM(&search));
    if (search.found && IsWindowVisible(search.found)) return search;
    if (WaitForSingleObject(process.hProcess, 1) == WAIT_OBJECT_0) break;
  }
  return Search{};
}

// Wine reads another process's counters from its Unix /proc entry, which
// an ended process no longer has: sample while it runs, keep the largest.
SIZE_T SamplePeak(HANDLE process, SIZE_T peak) {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof counters;
  if (GetProcessMemoryInfo(process, &counters, sizeof counters) && counters.PeakWorkingSetSize > peak) {
    return counters.PeakWorkingSetSize;
  }
  return peak;
}

// Waits for the exit, prints the seconds since `from` and returns the
// program's exit code.
int Finish(const PROCESS_INFORMATION& process, double from, bool report_peak) {
  SIZE_T peak = 0;
  while (WaitForSingleObject(process.hProcess, 50) == WAIT_TIMEOUT) {
    if (report_peak) peak = SamplePeak(process.hProcess, peak);
  }
  const double elapsed = Now() - from;
  if (report_peak) peak = SamplePeak(process.hProcess, peak);
  DWORD code = 2;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  std::printf("%.4f\n", elapsed);
  if (report_peak) {
    if (peak) {
      std::fprintf(stderr, "peak_working_set %lu\n", static_cast<unsigned long>(peak));
    } else {
      std::fprintf(stderr, "peak_working_set unavailable\n");
    }
  }
  return int(code);
}

std::string Quoted(const char* path) { return std::string("\"") + path + "\""; }

// Fills the destination field and clicks the button; the clock starts at the
// click.
int InstallThroughDialog(const char* setup, const char* destination, int field, bool ours) {
  PROCESS_INFORMATION process = {};
  if (!Start(Quoted(setup), &process)) return Fail("cannot start the installer");
  const Search dialog = Await(process, field);
  if (!dialog.found) return Fail("no destination dialog");
  SendMessageA(dialog.found, WM_SETTEXT, 0, LPARAM(destination));
  HWND button = GetDlgItem(dialog.top, IDOK);
  if (!button) return Fail("no OK button");
  const double clicked = Now();
  PostMessageA(button, BM_CLICK, 0, 0);
  return Finish(process, clicked, ours);
}

int TimeToDialog(const char* setup) {
  PROCESS_INFORMATION process = {};
  const double started = Now();
  if (!Start(Quoted(setup), &process)) return Fail("cannot start the installer");
  const Search dialog = Await(process, IDC_DESTINATION);
  const double shown = Now();
  if (!dialog.found) return Fail("no destination dialog");
  PostMessageA(GetDlgItem(dialog.top, IDCANCEL), BM_CLICK, 0, 0);
  if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 2);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  std::printf("%.4f\n", shown - started);
  return 0;
}

// NSIS takes /D= unquoted even with blanks; anything else with a blank is
// quoted.
int RunProgram(int argc, char** argv) {
  std::string command;
  for (int i = 0; i < argc; ++i) {
    const bool quote = std::strchr(argv[i], ' ') && std::strncmp(argv[i], "/D=", 3) != 0;
    if (i) command += ' ';
    command += quote ? Quoted(argv[i]) : std::string(argv[i]);
  }
  PROCESS_INFORMATION process = {};
  const double started = Now();
  if (!Start(command, &process)) return Fail("cannot start the program");
  return Finish(process, started, false);
}

// The least any installer must ask of the file system for this payload:
// the reference for many tiny files.
int BareCalls(const char* destination, int folders, int files) {
  if (folders < 1 || files < 1) return Fail("FOLDERS and FILES must be positive");
  const std::string root = destination;
  const int per_folder = (files + folders - 1) / folders;
  char path[MAX_PATH];
  const double started = Now();
  if (!CreateDirectoryA(root.c_str(), nullptr)) return Fail("cannot create the destination");
  for (int i = 0; i < files; ++i) {
    const int folder = i / per_folder;
    if (i % per_folder == 0) {
      std::snprintf(path, sizeof path, "%s\\d%03d", root.c_str(), folder);
      if (!CreateDirectoryA(path, nullptr)) return Fail("cannot create a folder");
    }
    std::snprintf(path, sizeof path, "%s\\d%03d\\f%06d.bin", root.c_str(), folder, i);
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Fail("cannot create a file");
    const char byte = char(i);
    DWORD written = 0;
    const bool ok = WriteFile(file, &byte, 1, &written, nullptr) && written == 1;
    if (!CloseHandle(file) || !ok) return Fail("cannot write a file");
  }
  std::printf("%.4f\n", Now() - started);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "ours" && argc == 4) return InstallThroughDialog(argv[2], argv[3], IDC_DESTINATION, true);
  if (mode == "nsis" && argc == 4) return InstallThroughDialog(argv[2], argv[3], kNsisDirectory, false);
  if (mode == "dialog" && argc == 3) return TimeToDialog(argv[2]);
  if (mode == "run" && argc >= 3) return RunProgram(argc - 2, argv + 2);
  if (mode == "bare" && argc == 5) return BareCalls(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  if (mode == "theme" && argc == 2) {
    std::printf("%d\n", IsThemeActive() ? 1 : 0);
    return 0;
  }
  return Fail("usage: install_driver ours|nsis SETUP DEST | dialog SETUP | run PROGRAM [ARG...] | "
              "bare DEST FOLDERS FILES | theme");
}
