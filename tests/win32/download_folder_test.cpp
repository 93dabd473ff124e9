// The installer as it is run from a download folder: one that holds files
// someone placed there, or one whose name the ANSI code page cannot spell.
#include <windows.h>
#include <objbase.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "child_process.h"
#include "registration_helpers.h"
#include "res/resource_ids.h"
#include "test_files.h"

namespace zt {
namespace {

using test::ChildProcess;
using test::TempFolder;

const std::string kSettings =
    "[Preference]\r\nUninstallName=ZT Download Test\r\nDefaultDirectory=%CurrentDirectory%\\App\r\n"
    "[ShortCut0]\r\nFileName=app.txt\r\nTitle=App\r\nCreatePath=ZT Download Test\r\n";

std::string InstallerBytes() {
  const std::vector<PackageItem> items = {test::Item("ZTInstaller.cfg", kSettings), test::Item("app.txt", "app")};
  const std::vector<uint8_t> package = BuildPackage(items, {kSettings, "app"});
  return test::ReadBytes(ZT_STUB_PATH) + std::string(package.begin(), package.end());
}

// Deletes a folder by its wide name, with all it holds.
void RemoveTreeW(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring path = folder + L"\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTreeW(path);
      else DeleteFileW(path.c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(folder.c_str());
}

class DownloadFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { CoInitialize(nullptr); }
  void TearDown() override {
    test::RemoveTree(test::ProgramsFolder() + "\\ZT Download Test");
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, (std::string(test::kUninstallKeys) + "ZT Download Test").c_str());
    CoUninitialize();
  }

  // Accepts the proposed folder with the shortcut box ticked; the exit code.
  static DWORD InstallWithShortcuts(ChildProcess& installer) {
    HWND dialog = installer.Await(IDC_DESTINATION);
    EXPECT_NE(dialog, nullptr);
    if (!dialog) return 0xDEAD;
    SendDlgItemMessageA(dialog, IDC_CREATE_SHORTCUTS, BM_SETCHECK, BST_CHECKED, 0);
    test::Click(dialog, IDOK);
    return installer.Wait(60000);
  }

  TempFolder folder_;
};

// A program named like the one the installer starts, and DLLs that Windows
// would look for beside the program before the system folder (Wine is told
// to prefer files to its own copies of them): none of them runs.
TEST_F(DownloadFolderTest, NothingPlantedBesideTheInstallerRuns) {
  const char* const planted[] = {"rundll32.exe", "comctl32.dll", "uxtheme.dll", "version.dll"};
  for (const std::string name : planted) {
    TempFolder downloads;
    test::WriteBytes(downloads / "setup.exe", InstallerBytes());
    const char* original = name == "rundll32.exe" ? ZT_PLANTED_PROGRAM : ZT_PLANTED_LIBRARY;
    ASSERT_TRUE(CopyFileA(original, (downloads / name).c_str(), FALSE)) << name;

    ChildProcess installer("\"" + downloads / "setup.exe" + "\"", {"WINEDLLOVERRIDES=comctl32,uxtheme,version=n,b"});
    EXPECT_EQ(InstallWithShortcuts(installer), 0u) << name;
    EXPECT_EQ(test::ReadBytes(downloads / "App\\app.txt"), "app") << name;
    EXPECT_TRUE(test::Exists(test::ProgramsFolder() + "\\ZT Download Test\\App.lnk")) << name;
    EXPECT_FALSE(test::Exists(downloads / (name + ".ran"))) << name;
    TearDown();
    SetUp();
  }
}

// Saved in a folder whose name code page 932 cannot spell, the installer
// still opens its own file and installs. Below that folder it installs only
// where the folder's short form spells it; never anywhere else.
TEST_F(DownloadFolderTest, FolderTheCodePageCannotSpell) {
  const wchar_t* const names[] = {L"Jos\u00e9", L"\uD55C\uAD6D\uC5B4", L"\U00020B9F"};
  for (const wchar_t* name : names) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring downloads = std::wstring(temp) + name;
    RemoveTreeW(downloads);
    ASSERT_TRUE(CreateDirectoryW(downloads.c_str(), nullptr));
    const std::wstring exe = downloads + L"\\setup.exe";
    HANDLE file = CreateFileW(exe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const std::string bytes = InstallerBytes();
    DWORD written = 0;
    WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(file);

    // The proposed folder is below the installer's: where it is spelled,
    // the files land there; where not, the field is empty, and the
    // folder typed instead is used.
    ChildProcess installer(L"\"" + exe + L"\"");
    HWND dialog = installer.Await(IDC_DESTINATION);
    ASSERT_NE(dialog, nullptr) << "no window from a folder that code page 932 cannot spell";
    char proposed[MAX_PATH] = {};
    GetDlgItemTextA(dialog, IDC_DESTINATION, proposed, MAX_PATH);
    const std::string typed = folder_ / "typed";
    if (!proposed[0]) SetDlgItemTextA(dialog, IDC_DESTINATION, typed.c_str());
    test::Click(dialog, IDOK);
    EXPECT_EQ(installer.Wait(60000), 0u);
    if (proposed[0]) {
      EXPECT_NE(GetFileAttributesW((downloads + L"\\App\\app.txt").c_str()), INVALID_FILE_ATTRIBUTES) << proposed;
    } else {
      EXPECT_EQ(test::ReadBytes(typed + "\\app.txt"), "app");
    }
    std::printf("proposed below the unspellable folder: %s\n", proposed[0] ? proposed : "(nothing)");
    test::RemoveTree(typed);
    RemoveTreeW(downloads);
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace zt
