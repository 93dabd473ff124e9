// The installer as it is run from a download folder: one that holds files
// someone placed there, or one whose name the ANSI code page cannot spell.
#include <windows.h>
#include <objbase.h>
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zt
