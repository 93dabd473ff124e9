// An install with shortcuts as a user meets it, and its removal through the
// uninstall entry it leaves, run the way the system runs it.
#include <windows.h>
#include <objbase.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "child_process.h"
#include "registration_helpers.h"
#include "res/resource_ids.h"
#include "test_files.h"

namespace zt {
namespace {

using test::TempFolder;

using test::ChildProcess;

std::string Utf8ToAnsi(const std::string& text) {
  std::wstring wide(text.size() + 1, L'\0');
  wide.resize(MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), &wide[0], int(wide.size())));
  std::string ansi(wide.size() * 2 + 1, '\0');
  ansi.resize(WideCharToMultiByte(CP_ACP, 0, wide.data(), int(wide.size()), &ansi[0], int(ansi.size()), nullptr,
                                  nullptr));
  return ansi;
}

std::string WithoutLine(std::string text, const std::string& start) {
  const size_t at = text.find(start);
  if (at != std::string::npos) text.erase(at, text.find('\n', at) + 1 - at);
  return text;
}

// Runs a registered command as the system's list of programs does. On
// 64-bit Windows that is a 64-bit program: a bare "rundll32.exe" there is
// the 64-bit one, which this 32-bit test would never start by itself.
DWORD RunAsTheShellDoes(const std::string& command) {
  BOOL wow64 = FALSE;
  IsWow64Process(GetCurrentProcess(), &wow64);
  void* redirection = nullptr;
  if (wow64) Wow64DisableWow64FsRedirection(&redirection);
  ChildProcess shell_started(command);
  if (wow64) Wow64RevertWow64FsRedirection(redirection);
  return shell_started.Wait(60000);
}

// The files of the example, as the packer stores them.
const char* const kSampleFiles[] = {"readme.txt", "bin\\sample.bat", "data\\settings.ini", "docs\\license.txt",
                                    "docs\\使い方.txt"};

class UninstallRoundTrip : public ::testing::Test {
 protected:
  // Also before: a run that was stopped leaves what the tests look for.
  void SetUp() override {
    CoInitialize(nullptr);
    RemoveRegistration();
  }
  void TearDown() override {
    RemoveRegistration();
    CoUninitialize();
  }
  static void RemoveRegistration() {
    test::RemoveTree(test::ProgramsFolder() + "\\ZT Sample");
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, (std::string(test::kUninstallKeys) + "ZT Sample").c_str());
  }

  // The installer with the given settings text (code page 932) and files.
  std::string MakeInstaller(const std::string& settings, const std::vector<std::string>& names,
                            const std::vector<std::string>& contents) {
    std::vector<PackageItem> items = {test::Item("ZTInstaller.cfg", settings)};
    std::vector<std::string> all = {settings};
    for (size_t i = 0; i < names.size(); ++i) {
      items.push_back(test::Item(names[i], contents[i]));
      all.push_back(contents[i]);
    }
    const std::vector<uint8_t> bytes = BuildPackage(items, all);
    const std::string exe = folder_ / "setup.exe";
    test::WriteBytes(exe, test::ReadBytes(ZT_STUB_PATH) + std::string(bytes.begin(), bytes.end()));
    return exe;
  }

  // Runs the installer into destination with the shortcut box ticked.
  void Install(const std::string& exe, const std::string& destination) {
    ChildProcess installer("\"" + exe + "\"");
    HWND dialog = installer.Await(IDC_DESTINATION);
    ASSERT_NE(dialog, nullptr);
    SetDlgItemTextA(dialog, IDC_DESTINATION, destination.c_str());
    SendDlgItemMessageA(dialog, IDC_CREATE_SHORTCUTS, BM_SETCHECK, BST_CHECKED, 0);
    test::Click(dialog, IDOK);
    ASSERT_EQ(installer.Wait(60000), 0u);
  }

  TempFolder folder_;
};

TEST_F(UninstallRoundTrip, ExampleInstallsWithShortcutsAndUninstallsFromItsEntry) {
  // The example's own settings; only the file opened at the end is left
  // out, so that no editor stays behind.
  const std::string settings =
      WithoutLine(Utf8ToAnsi(test::ReadBytes(ZT_SAMPLE_DIR "\\ZTInstaller.cfg")), "AutoOpenFile=");
  ASSERT_NE(settings.find("UninstallName=ZT Sample"), std::string::npos);
  std::vector<std::string> names, contents;
  for (const char* name : kSampleFiles) {
    names.push_back(name);
    contents.push_back(test::ReadBytes(std::string(ZT_SAMPLE_DIR "\\") + name));
    ASSERT_FALSE(contents.back().empty()) << name;
  }
  const std::string destination = folder_ / "ZT Sample";
  Install(MakeInstaller(settings, names, contents), destination);

  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(test::ReadBytes(destination + "\\" + names[i]), contents[i]);
  const std::string script = destination + "\\ztsample.inf";
  ASSERT_TRUE(test::Exists(script));
  const std::string key = std::string(test::kUninstallKeys) + "ZT Sample";
  EXPECT_EQ(test::ReadMachineValue(key, "DisplayName"), "ZT Sample (Uninstall Only)");
  const std::string uninstall = test::ReadMachineValue(key, "UninstallString");
  EXPECT_EQ(uninstall, "\"" + test::Rundll32() + "\" advpack.dll,LaunchINFSection \"" + script + "\",DefaultUninstall");

  // The program group as the advanced INF installer applied it.
  const std::string setup_ini = test::WindowsFolder() + "\\setup.ini";
  char group[MAX_PATH] = {};
  GetPrivateProfileStringA("progman.groups", "group1", "", group, MAX_PATH, setup_ini.c_str());
  EXPECT_STREQ(group, "ZT Sample");
  const std::string ini = test::ReadBytes(setup_ini);
  EXPECT_NE(ini.find("\"ZT サンプル\",\"" + destination + "\\bin\\sample.bat\""), std::string::npos) << ini;

  test::LinkInfo link;
  ASSERT_TRUE(test::ReadLink(test::ProgramsFolder() + "\\ZT Sample\\ZT サンプル.lnk", &link));
  EXPECT_EQ(link.target, destination + "\\bin\\sample.bat");
  EXPECT_EQ(link.working_folder, destination + "\\");
  EXPECT_EQ(link.arguments, "/hello");

  ASSERT_EQ(RunAsTheShellDoes(uninstall), 0u);
  for (const std::string& name : names) EXPECT_FALSE(test::Exists(destination + "\\" + name)) << name;
  EXPECT_FALSE(test::Exists(script));
  EXPECT_FALSE(test::MachineKeyExists(key));
}

// The details the system's list of programs shows, for a package that
// gives any of them; they go with the key when the product is removed.
TEST_F(UninstallRoundTrip, ProductDetailsAreRegisteredAndGoWithTheKey) {
  const std::string common = "[Preference]\r\nUninstallName=ZT Sample\r\n";
  const std::string shortcut = "[ShortCut0]\r\nFileName=bin\\app.exe\r\nTitle=ZT App\r\nCreatePath=ZT Sample\r\n";
  const struct {
    const char* what;
    std::string settings;
    std::map<std::string, std::string> details;  // beyond the name, the command and the fixed ones
  } cases[] = {
      {"version and publisher; the icon of the first shortcut's target",
       common + "DisplayVersion=1.2.3\r\nPublisher=ZT 工房\r\n" + shortcut,
       {{"DisplayVersion", "1.2.3"}, {"Publisher", "ZT 工房"}, {"DisplayIcon", "<destination>\\bin\\app.exe"}}},
      {"an icon named by the package, before the shortcut's",
       common + "DisplayIcon=app.ico\r\n" + shortcut, {{"DisplayIcon", "<destination>\\app.ico"}}},
      {"an icon the package does not hold, and no shortcut",
       common + "Publisher=ZT\r\nDisplayIcon=missing.ico\r\n", {{"Publisher", "ZT"}}},
      {"no details: the name and the command alone, as before they existed", common + shortcut, {}},
  };
  const std::vector<std::string> names = {"bin\\app.exe", "app.ico", "data.bin"};
  const std::vector<std::string> contents = {"MZ", "icon", std::string(5000, 'd')};
  for (const auto& c : cases) {
    const std::string destination = folder_ / "ZT Sample";
    Install(MakeInstaller(c.settings, names, contents), destination);
    const std::string key = std::string(test::kUninstallKeys) + "ZT Sample";
    std::map<std::string, std::string> expected;
    if (!c.details.empty()) {
      expected = {{"InstallLocation", destination},
                  {"EstimatedSize", "dword:5"},  // 5,006 bytes, rounded up
                  {"NoModify", "dword:1"},
                  {"NoRepair", "dword:1"}};
    }
    for (const auto& [name, value] : c.details) {
      std::string text = value;
      if (text.rfind("<destination>", 0) == 0) text.replace(0, 13, destination);
      expected[name] = text;
    }
    std::map<std::string, std::string> values = test::MachineValues(key);
    EXPECT_EQ(values.erase("DisplayName"), 1u) << c.what;
    const std::string uninstall = values["UninstallString"];
    values.erase("UninstallString");
    EXPECT_EQ(values, expected) << c.what;

    ASSERT_EQ(RunAsTheShellDoes(uninstall), 0u) << c.what;
    EXPECT_FALSE(test::MachineKeyExists(key)) << c.what;
    EXPECT_FALSE(test::Exists(destination + "\\app.ico")) << c.what;
    RemoveRegistration();
  }
}

TEST_F(UninstallRoundTrip, ShortcutThatCannotBeSavedFailsTheInstall) {
  // A file where the second link's group folder would go.
  CreateDirectoryA((test::ProgramsFolder() + "\\ZT Sample").c_str(), nullptr);
  test::WriteBytes(test::ProgramsFolder() + "\\ZT Sample\\blocker", "");
  const std::string settings =
      "[Preference]\r\nAutoOpenFile=opened.bat\r\nUninstallName=ZT Sample\r\n"
      "[ShortCut0]\r\nFileName=opened.bat\r\nTitle=Good\r\nCreatePath=ZT Sample\r\n"
      "[ShortCut1]\r\nFileName=opened.bat\r\nTitle=Bad\r\nCreatePath=ZT Sample\\blocker\r\n";
  const std::string destination = folder_ / "target";
  Install(MakeInstaller(settings, {"opened.bat"}, {"@echo opened> \"%~dp0marker.txt\"\r\n"}), destination);
  EXPECT_TRUE(test::Exists(destination + "\\opened.bat"));
  EXPECT_TRUE(test::Exists(test::ProgramsFolder() + "\\ZT Sample\\Good.lnk"));
  Sleep(3000);  // time enough for an opening that should not happen
  EXPECT_FALSE(test::Exists(destination + "\\marker.txt"));
}

// Values that would put the script or a link outside their folders: the
// script goes into the destination under the default name, the link is not
// made, and the uninstall deletes nothing outside the destination.
TEST_F(UninstallRoundTrip, SettingsCannotReachOutsideTheirFolders) {
  const std::string settings =
      "[Preference]\r\nUninstallName=ZT Sample\r\nInfoFileName=..\\tool.inf\r\n"
      "[ShortCut0]\r\nFileName=app.txt\r\nTitle=Escaped\r\nCreatePath=..\\ZT Escaped\r\n"
      "[ShortCut1]\r\nFileName=app.txt\r\nTitle=..\\..\\ZT Escaped Title\r\n"
      "[ShortCut2]\r\nFileName=app.txt\r\nTitle=Kept\r\nCreatePath=ZT Sample\r\n";
  const std::string victim = folder_ / "tool.inf";  // another product's file of that name
  test::WriteBytes(victim, "another product");
  const std::string destination = folder_ / "app";
  Install(MakeInstaller(settings, {"app.txt", "tool.inf"}, {"app", "packaged"}), destination);

  EXPECT_EQ(test::ReadBytes(victim), "another product");
  const std::string script = destination + "\\install.inf";
  ASSERT_TRUE(test::Exists(script));
  const std::string start_menu = test::ProgramsFolder().substr(0, test::ProgramsFolder().rfind('\\'));
  EXPECT_FALSE(test::Exists(start_menu + "\\ZT Escaped"));
  EXPECT_FALSE(test::Exists(start_menu.substr(0, start_menu.rfind('\\')) + "\\ZT Escaped Title.lnk"));
  EXPECT_TRUE(test::Exists(test::ProgramsFolder() + "\\ZT Sample\\Kept.lnk"));

  const std::string key = std::string(test::kUninstallKeys) + "ZT Sample";
  ASSERT_EQ(RunAsTheShellDoes(test::ReadMachineValue(key, "UninstallString")), 0u);
  EXPECT_FALSE(test::Exists(destination + "\\app.txt"));
  EXPECT_FALSE(test::Exists(destination + "\\tool.inf"));
  EXPECT_FALSE(test::Exists(script));
  EXPECT_EQ(test::ReadBytes(victim), "another product");
}

// A cancel between files or while the overwrite question is open ends the
// install as failed: nothing of the registration is written, and the file
// is not opened.
TEST_F(UninstallRoundTrip, CancelledInstallRegistersNothing) {
  const std::string settings =
      "[Preference]\r\nAutoOpenFile=opened.bat\r\nUninstallName=ZT Sample\r\n"
      "[ShortCut0]\r\nFileName=last.txt\r\nTitle=ZT Cancelled\r\nCreatePath=ZT Sample\r\n";
  const struct {
    const char* what;
    int files;  // 256 KiB each, before the last one
    bool first_exists;  // brings the question up
  } cases[] = {
      {"cancel while the question is open", 3, true},
      {"cancel during the run", 200, false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> names = {"opened.bat"};
    std::vector<std::string> contents = {"@echo opened> \"%~dp0marker.txt\"\r\n"};
    for (int i = 0; i < c.files; ++i) {
      names.push_back("f" + std::to_string(1000 + i) + ".bin");
      contents.push_back(std::string(256 << 10, char('a' + i % 26)));
    }
    names.push_back("last.txt");
    contents.push_back("last");
    TempFolder destination;
    if (c.first_exists) test::WriteBytes(destination / names[1], "mine");

    ChildProcess installer("\"" + MakeInstaller(settings, names, contents) + "\"");
    HWND dialog = installer.Await(IDC_DESTINATION);
    ASSERT_NE(dialog, nullptr) << c.what;
    SetDlgItemTextA(dialog, IDC_DESTINATION, destination.path().c_str());
    SendDlgItemMessageA(dialog, IDC_CREATE_SHORTCUTS, BM_SETCHECK, BST_CHECKED, 0);
    test::Click(dialog, IDOK);
    if (c.first_exists) ASSERT_NE(installer.Await(IDC_CHOICE_OVERWRITE), nullptr) << c.what;
    HWND progress = installer.Await(IDC_FILE_PROGRESS);
    ASSERT_NE(progress, nullptr) << c.what;
    test::Click(progress, IDCANCEL);
    ASSERT_EQ(installer.Wait(), 0u) << c.what;

    ASSERT_FALSE(test::Exists(destination / "last.txt")) << c.what << ": the cancel came too late";
    if (c.first_exists) EXPECT_EQ(test::ReadBytes(destination / names[1]), "mine") << c.what;
    EXPECT_FALSE(test::Exists(destination / "install.inf")) << c.what;
    EXPECT_FALSE(test::MachineKeyExists(std::string(test::kUninstallKeys) + "ZT Sample")) << c.what;
    EXPECT_FALSE(test::Exists(test::ProgramsFolder() + "\\ZT Sample\\ZT Cancelled.lnk")) << c.what;
    EXPECT_EQ(test::ReadBytes(test::WindowsFolder() + "\\setup.ini").find("ZT Cancelled"), std::string::npos) << c.what;
    Sleep(3000);  // time enough for an opening that should not happen
    EXPECT_FALSE(test::Exists(destination / "marker.txt")) << c.what;
  }
}

}  // namespace
}  // namespace zt
