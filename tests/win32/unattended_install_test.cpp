// Packages that take a command line (CommandLine=1): unattended installs,
// a preset destination, the log and the exit codes, with the installer
// started as a package manager or an administrator starts it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "registration_helpers.h"
#include "res/resource_ids.h"
#include "test_files.h"

namespace zt {
namespace {

using test::Item;
using test::TempFolder;

// The UTF-8 byte-order mark that starts the log's first line.
constexpr char kBom[] = "\xEF\xBB\xBF";
// Used as UninstallName and as the subkey under test::kUninstallKeys that TearDown deletes.
constexpr char kProduct[] = "ZT Unattended Test";

using Package = test::PackageFiles;

// The log's lines without their CR LF; the first keeps the byte-order mark.
std::vector<std::string> LogLines(const std::string& path) {
  const std::string bytes = test::ReadBytes(path);
  std::vector<std::string> lines;
  size_t start = 0;
  // For "a\r\nb\r\n" this gives {"a", "b"} and start ends at 6, the size. A trailing "c" without
  // CR LF is not returned and fails the check below.
  for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(bytes.substr(start, end - start));
  }
  EXPECT_EQ(start, bytes.size()) << "the log ends within a line";
  return lines;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines) {
    if (l == line) return true;
  }
  return false;
}

// Starts with the given line.
bool HasLineStarting(const std::vector<std::string>& lines, const std::string& start) {
  for (const std::string& l : lines) {
    // The line must be longer than start, so something, such as the system's reason, follows the
    // prefix.
    if (l.compare(0, start.size(), start) == 0 && l.size() > start.size()) return true;
  }
  return false;
}

class UnattendedInstall : public ::testing::Test {
 protected:
  void TearDown() override {
    // Removes the machine-wide uninstall entry so that a failed test leaves none behind.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, (std::string(test::kUninstallKeys) + kProduct).c_str());
  }

  // default_folder: DefaultDirectory; settings: more [Preference] lines.
  Package Sample(const std::string& default_folder, const std::string& settings = "CommandLine=1\r\n") {
    // When run, opened.bat writes marker.txt beside itself (%~dp0), so the marker shows whether
    // AutoOpenFile was opened.
    Package package;
    package.Add("ZTInstaller.cfg", "[Preference]\r\nDefaultDirectory=" + default_folder +
                                       "\r\nTitleFormat=Test Setup\r\nAutoOpenFile=opened.bat\r\n" + settings);
    package.Add("readme.txt", "read me");
    package.Add("opened.bat", "@echo opened> \"%~dp0marker.txt\"\r\n");
    package.Add("bin\\tool.dat", std::string(1000, 't'));
    return package;
  }

  std::string MakeInstaller(const Package& package, bool damaged = false) {
    CreateDirectoryA((folder_ / "dl").c_str(), nullptr);
    std::vector<uint8_t> bytes = BuildPackage(package.items, package.contents);
    // Flips the low bit of the byte 40 bytes from the end.
    if (damaged) bytes[bytes.size() - 40] ^= 1;
    const std::string exe = folder_ / "dl\\setup.exe";
    // Each call overwrites dl\setup.exe.
    test::WriteBytes(exe, test::ReadBytes(ZT_STUB_PATH) + std::string(bytes.begin(), bytes.end()));
    return exe;
  }

  // A silent run shows nothing at all, from start to end; its exit code.
  DWORD RunSilently(const std::string& exe, const std::string& arguments) {
    test::ChildProcess installer("\"" + exe + "\" " + arguments);
    EXPECT_FALSE(installer.ShowedAnyWindowBeforeExit()) << arguments;
    return installer.Wait();
  }

  TempFolder folder_;
};

TEST_F(UnattendedInstall, SilentInstallRecordsEveryStepAndOpensNothing) {
  const std::string target = folder_ / "Program Files\\My Tool";
  const std::string log = folder_ / "install.log";
  const std::string exe = MakeInstaller(Sample(folder_ / "unused", "CommandLine=1\r\nUninstallName=" +
                                                                        std::string(kProduct) + "\r\n"));
  // /D overrides DefaultDirectory, so "unused" must never be made.
  EXPECT_EQ(RunSilently(exe, "/s /LOG=\"" + log + "\" /D=" + target), 0u);

  EXPECT_EQ(test::ReadBytes(target + "\\readme.txt"), "read me");
  EXPECT_EQ(test::ReadBytes(target + "\\bin\\tool.dat"), std::string(1000, 't'));
  EXPECT_FALSE(test::Exists(folder_ / "unused"));
  EXPECT_NE(test::ReadMachineValue(std::string(test::kUninstallKeys) + kProduct, "UninstallString"), "<none>");
  // Files are logged in package order, and ZTInstaller.cfg is not among them.
  const std::vector<std::string> expected = {
      std::string(kBom) + "run: silent",
      "destination: " + target,
      "written: " + target + "\\readme.txt",
      "written: " + target + "\\opened.bat",
      "written: " + target + "\\bin\\tool.dat",
      "uninstall script: " + target + "\\install.inf",
      std::string("uninstall entry: ") + kProduct,
      "result: installed",
      "exit code: 0",
  };
  EXPECT_EQ(LogLines(log), expected);
  Sleep(2000);  // time enough for an opening that should not happen
  EXPECT_FALSE(test::Exists(target + "\\marker.txt"));

  // And removed unattended: the registered command asks nothing either.
  test::ChildProcess uninstall(test::ReadMachineValue(std::string(test::kUninstallKeys) + kProduct, "UninstallString"));
  EXPECT_FALSE(uninstall.ShowedAnyWindowBeforeExit());
  EXPECT_EQ(uninstall.Wait(60000), 0u);
  EXPECT_FALSE(test::Exists(target + "\\readme.txt"));
  EXPECT_FALSE(test::Exists(target + "\\bin\\tool.dat"));
  EXPECT_FALSE(test::MachineKeyExists(std::string(test::kUninstallKeys) + kProduct));
}

TEST_F(UnattendedInstall, SilentInstallGoesToTheDefaultFolderAndMakesShortcutsOnlyWhenAsked) {
  const std::string target = folder_ / "default";
  Package package = Sample(target, "CommandLine=1\r\n\r\n[ShortCut0]\r\nFileName=readme.txt\r\nTitle=ZT Unattended "
                                   "Readme\r\nCreatePath=ZT Unattended\r\n");
  const std::string exe = MakeInstaller(package);
  const std::string link = test::ProgramsFolder() + "\\ZT Unattended\\ZT Unattended Readme.lnk";
  DeleteFileA(link.c_str());
  // Without /SHORTCUTS no link is made even though the package defines one.
  EXPECT_EQ(RunSilently(exe, "/S"), 0u);
  EXPECT_EQ(test::ReadBytes(target + "\\readme.txt"), "read me");
  EXPECT_FALSE(test::Exists(link));
  EXPECT_EQ(RunSilently(exe, "/S /SHORTCUTS /OVERWRITE=always"), 0u);
  EXPECT_TRUE(test::Exists(link));
  DeleteFileA(link.c_str());
  RemoveDirectoryA((test::ProgramsFolder() + "\\ZT Unattended").c_str());
}

// Existing files from before the package's files (older) and after them
// (newer), under each policy.
TEST_F(UnattendedInstall, OverwritePolicyDecidesForEveryExistingFile) {
  // "" behaves like never. Switch names and values match in any case. bin\tool.dat does not exist
  // beforehand, so every policy writes it.
  const struct {
    const char* switches;
    bool older_replaced;
    bool newer_replaced;
  } cases[] = {
      {"", false, false},
      {"/OVERWRITE=never", false, false},
      {"/OVERWRITE=newer", true, false},
      {"/overwrite=Always", true, true},
  };
  const std::string exe = MakeInstaller(Sample(folder_ / "unused"));
  int run = 0;
  for (const auto& c : cases) {
    const std::string target = folder_ / ("target" + std::to_string(run++));
    const std::string log = target + ".log";
    CreateDirectoryA(target.c_str(), nullptr);
    test::WriteBytes(target + "\\readme.txt", "older");
    test::WriteBytes(target + "\\opened.bat", "newer");
    {
      HANDLE file = CreateFileA((target + "\\readme.txt").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                0, nullptr);
      // Set as readme.txt's last-write time so that it counts as older than the package's entry;
      // opened.bat keeps the time of its writing and counts as newer.
      const FILETIME year_2000 = {0xD53E8000, 0x01BF53EB};
      ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &year_2000));
      CloseHandle(file);
    }
    EXPECT_EQ(RunSilently(exe, std::string("/S ") + c.switches + " /LOG=" + log + " /D=" + target), 0u) << c.switches;
    EXPECT_EQ(test::ReadBytes(target + "\\readme.txt"), c.older_replaced ? "read me" : "older") << c.switches;
    EXPECT_EQ(test::ReadBytes(target + "\\opened.bat") == "newer", !c.newer_replaced) << c.switches;
    EXPECT_EQ(test::ReadBytes(target + "\\bin\\tool.dat"), std::string(1000, 't')) << c.switches;
    const std::vector<std::string> lines = LogLines(log);
    EXPECT_TRUE(Contains(lines, (c.older_replaced ? "written: " : "kept: ") + target + "\\readme.txt")) << c.switches;
    EXPECT_TRUE(Contains(lines, (c.newer_replaced ? "written: " : "kept: ") + target + "\\opened.bat")) << c.switches;
    EXPECT_TRUE(Contains(lines, "exit code: 0")) << c.switches;
  }
}

// A failing file ends the run with 1 and a log that names the file, the
// system's reason and the step.
TEST_F(UnattendedInstall, FailureGivesOneAndALogNamingIt) {
  const std::string exe = MakeInstaller(Sample(folder_ / "unused"));
  {
    SCOPED_TRACE("a file where a folder is needed");
    const std::string target = folder_ / "blocked";
    CreateDirectoryA(target.c_str(), nullptr);
    // A file named bin stops the folder bin from being made; readme.txt, written earlier, stays.
    test::WriteBytes(target + "\\bin", "a file");
    EXPECT_EQ(RunSilently(exe, "/S /LOG=" + target + ".log /D=" + target), 1u);
    const std::vector<std::string> lines = LogLines(target + ".log");
    EXPECT_TRUE(HasLineStarting(lines, "failed: " + target + "\\bin\\tool.dat: "));
    EXPECT_TRUE(Contains(lines, "result: failed at copying the files"));
    EXPECT_EQ(lines.back(), "exit code: 1");
    EXPECT_EQ(test::ReadBytes(target + "\\readme.txt"), "read me");
  }
  {
    SCOPED_TRACE("a target held open");
    const std::string target = folder_ / "held";
    CreateDirectoryA(target.c_str(), nullptr);
    test::WriteBytes(target + "\\readme.txt", "mine");
    // Share mode 0 refuses every other open while held is open.
    HANDLE held = CreateFileA((target + "\\readme.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(RunSilently(exe, "/S /OVERWRITE=always /LOG=" + target + ".log /D=" + target), 1u);
    CloseHandle(held);
    const std::vector<std::string> lines = LogLines(target + ".log");
    EXPECT_TRUE(HasLineStarting(lines, "failed: " + target + "\\readme.txt: "));
    EXPECT_EQ(lines.back(), "exit code: 1");
    EXPECT_EQ(test::ReadBytes(target + "\\readme.txt"), "mine");
    // opened.bat comes after readme.txt in the package, so the run stops at the first failing
    // file.
    EXPECT_FALSE(test::Exists(target + "\\opened.bat"));
  }
}

// Faults found before anything is installed: exit code 1, no window, the
// log (when it can be written) naming the fault.
TEST_F(UnattendedInstall, SilentRunRefusesBadSwitchesWithoutAWindow) {
  const struct {
    const char* switches;
    const char* logged;
  } cases[] = {
      {"/S /BOGUS", "unknown switch: /BOGUS"},
      {"/S /OVERWRITE=sometimes", "bad value: /OVERWRITE=sometimes"},
      {"/S /OVERWRITE=never /OVERWRITE=always", "switch given twice: /OVERWRITE=always"},
      {"/S /?", "/? cannot be shown in a silent run: /?"},
  };
  const std::string target = folder_ / "target";
  const std::string exe = MakeInstaller(Sample(target));
  const std::string log = folder_ / "refused.log";
  for (const auto& c : cases) {
    // Every case writes the same log, which must hold exactly three lines, so each run replaces
    // it.
    EXPECT_EQ(RunSilently(exe, std::string(c.switches) + " /LOG=" + log), 1u) << c.switches;
    const std::vector<std::string> expected = {std::string(kBom) + "run: silent", c.logged, "exit code: 1"};
    EXPECT_EQ(LogLines(log), expected) << c.switches;
  }
  // A log that cannot be written is a failure of its own, also without a window.
  EXPECT_EQ(RunSilently(exe, "/S /LOG=" + folder_ / "no\\such\\folder\\x.log"), 1u);
  EXPECT_FALSE(test::Exists(target));
}

TEST_F(UnattendedInstall, DestinationTheCodePageCannotSpellIsRefused) {
  const std::string exe = MakeInstaller(Sample(folder_ / "target"));
  const std::wstring wide_exe(exe.begin(), exe.end());
  // Cuts the 9 characters of "setup.exe", keeping the dl folder.
  const std::wstring log = std::wstring(wide_exe.begin(), wide_exe.end() - 9) + L"hangul.log";
  // A wide command line keeps characters that code page 932 lacks; the log records them in UTF-8.
  test::ChildProcess installer(L"\"" + wide_exe + L"\" /S /LOG=" + log + L" /D=C:\\\uD55C\uAE00");
  EXPECT_FALSE(installer.ShowedAnyWindowBeforeExit());
  EXPECT_EQ(installer.Wait(), 1u);
  const std::vector<std::string> lines = LogLines(folder_ / "dl\\hangul.log");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "the destination cannot be spelled in code page 932: C:\\\xED\x95\x9C\xEA\xB8\x80");
  EXPECT_FALSE(test::Exists(folder_ / "target"));
}

TEST_F(UnattendedInstall, DamagedPackageStaysSilentWithMinusOne) {
  const std::string exe = MakeInstaller(Sample(folder_ / "target"), true);
  // The log is not created for a damaged package.
  EXPECT_EQ(RunSilently(exe, "/S /LOG=" + folder_ / "damaged.log"), DWORD(-1));
  EXPECT_FALSE(test::Exists(folder_ / "damaged.log"));
}

// Without the key the command line is not read: the dialog comes, and a
// cancel still exits with 0.
TEST_F(UnattendedInstall, PackageWithoutTheKeyIgnoresItsCommandLine) {
  const std::string target = folder_ / "target";
  const std::string exe = MakeInstaller(Sample(target, ""));
  // Every switch here would be refused or obeyed if read.
  test::ChildProcess installer("\"" + exe + "\" /S /BOGUS /LOG=" + folder_ / "x.log" + " /D=" + folder_ / "other");
  HWND dialog = installer.Await(IDC_DESTINATION);
  ASSERT_NE(dialog, nullptr);
  char shown[MAX_PATH] = {};
  GetDlgItemTextA(dialog, IDC_DESTINATION, shown, sizeof shown);
  EXPECT_EQ(std::string(shown), target);
  test::Click(dialog, IDCANCEL);
  EXPECT_EQ(installer.Wait(), 0u);
  EXPECT_FALSE(test::Exists(folder_ / "x.log"));
}

TEST_F(UnattendedInstall, DialogShowsThePresetFolderAndTellsOutcomesApart) {
  const std::string exe = MakeInstaller(Sample(folder_ / "unused"));
  const std::string preset = folder_ / "Preset Folder\\Tool";
  const std::string log = folder_ / "dialog.log";
  {
    SCOPED_TRACE("cancel");
    test::ChildProcess installer("\"" + exe + "\" /LOG=" + log + " /D=" + preset);
    HWND dialog = installer.Await(IDC_DESTINATION);
    ASSERT_NE(dialog, nullptr);
    char shown[MAX_PATH] = {};
    GetDlgItemTextA(dialog, IDC_DESTINATION, shown, sizeof shown);
    EXPECT_EQ(std::string(shown), preset);
    test::Click(dialog, IDCANCEL);
    // Cancel gives 2 here, whereas a package without CommandLine=1 gives 0.
    EXPECT_EQ(installer.Wait(), 2u);
    const std::vector<std::string> expected = {std::string(kBom) + "run: with windows", "result: cancelled",
                                               "exit code: 2"};
    EXPECT_EQ(LogLines(log), expected);
    EXPECT_FALSE(test::Exists(preset));
  }
  {
    SCOPED_TRACE("installed");
    test::ChildProcess installer("\"" + exe + "\" /D=" + preset);
    HWND dialog = installer.Await(IDC_DESTINATION);
    ASSERT_NE(dialog, nullptr);
    test::Click(dialog, IDOK);
    EXPECT_EQ(installer.Wait(), 0u);
    EXPECT_EQ(test::ReadBytes(preset + "\\readme.txt"), "read me");
  }
  {
    SCOPED_TRACE("failed");
    const std::string target = folder_ / "blocked";
    CreateDirectoryA(target.c_str(), nullptr);
    test::WriteBytes(target + "\\bin", "a file");
    test::ChildProcess installer("\"" + exe + "\" /D=" + target);
    HWND dialog = installer.Await(IDC_DESTINATION);
    ASSERT_NE(dialog, nullptr);
    test::Click(dialog, IDOK);
    EXPECT_EQ(installer.Wait(), 1u);
  }
}

// With windows, a fault shows the switches' help naming it, then exits
// with 1; /? alone shows the help and exits with 0. Nothing is installed.
TEST_F(UnattendedInstall, DialogRunShowsTheHelpForAFaultOrWhenAsked) {
  const std::string target = folder_ / "target";
  const std::string exe = MakeInstaller(Sample(target));
  const struct {
    const char* switches;
    DWORD exit_code;
  } cases[] = {{"/BOGUS", 1}, {"/?", 0}};
  for (const auto& c : cases) {
    test::ChildProcess installer("\"" + exe + "\" " + c.switches);
    // The help box has an IDOK button but no IDC_DESTINATION control, which tells it apart from
    // the destination dialog.
    HWND box = installer.Await(IDOK);
    ASSERT_NE(box, nullptr) << c.switches;
    EXPECT_EQ(GetDlgItem(box, IDC_DESTINATION), nullptr) << c.switches;
    test::Click(box, IDOK);
    EXPECT_EQ(installer.Wait(), c.exit_code) << c.switches;
  }
  EXPECT_FALSE(test::Exists(target));
}

}  // namespace
}  // namespace zt
