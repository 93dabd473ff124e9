// The installer as a person meets it: a process of its own, driven through
// its windows by control id, as a user would click and type.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "child_process.h"
#include "package/portable/block_encoder.h"
#include "registration_helpers.h"
#include "res/resource_ids.h"
#include "test_files.h"

namespace zt {
namespace {

using test::Item;
using test::TempFolder;

constexpr DWORD kPromptly = 20000;  // ms; a cancelled install must be over by then

// The installer, started as a person starts it.
class InstallerProcess : public test::ChildProcess {
 public:
  explicit InstallerProcess(const std::string& exe, const std::vector<std::string>& overrides = {})
      : ChildProcess("\"" + exe + "\"", overrides) {}
};

using test::Click;

using Package = test::PackageFiles;

class InstallerTest : public ::testing::Test {
 protected:
  enum class Damage { kNone, kFlippedDataBit, kNoPackage };

  // The stub with the package appended, in a folder of its own ("dl").
  std::string MakeInstaller(const Package& package, Damage damage = Damage::kNone,
                            test::Packing packing = test::Packing::kStored) {
    CreateDirectoryA((folder_ / "dl").c_str(), nullptr);
    std::vector<uint8_t> bytes = test::BuildTestPackage(package.items, package.contents, packing);
    if (damage == Damage::kFlippedDataBit) bytes[bytes.size() - 40] ^= 1;
    if (damage == Damage::kNoPackage) bytes.clear();
    const std::string exe = folder_ / "dl\\setup.exe";
    test::WriteBytes(exe, test::ReadBytes(ZT_STUB_PATH) + std::string(bytes.begin(), bytes.end()));
    return exe;
  }

  // Settings that install into target and open a batch file that leaves a
  // marker, so that the opening can be seen.
  Package Sample(const std::string& target) {
    Package package;
    package.Add("ZTInstaller.cfg", "[Preference]\r\nDefaultDirectory=" + target +
                                       "\r\nTitleFormat=Test Setup\r\nAutoOpenFile=opened.bat\r\n");
    package.Add("readme.txt", "read me");
    package.Add("opened.bat", "@echo opened> \"%~dp0marker.txt\"\r\n");
    package.Add("bin\\tool.dat", std::string(1000, 't'));
    return package;
  }

  bool MarkerAppears(const std::string& folder, const char* name = "marker.txt") {
    for (int i = 0; i < 200; ++i) {
      if (test::Exists(folder + "\\" + name)) return true;
      Sleep(50);
    }
    return false;
  }

  TempFolder folder_;
};

TEST_F(InstallerTest, CancelBeforeOkInstallsNothing) {
  const std::string target = folder_ / "target";
  InstallerProcess installer(MakeInstaller(Sample(target)));
  HWND dialog = installer.Await(IDC_DESTINATION);
  ASSERT_NE(dialog, nullptr);
  char caption[64] = {};
  GetWindowTextA(dialog, caption, sizeof caption);
  EXPECT_STREQ(caption, "Test Setup");
  Click(dialog, IDCANCEL);
  EXPECT_EQ(installer.Wait(), 0u);
  EXPECT_FALSE(test::Exists(target));
}

TEST_F(InstallerTest, InstallsIntoANewFolderAndOpensTheFile) {
  for (const test::Packing packing : {test::Packing::kStored, test::Packing::kCompressed}) {
  SCOPED_TRACE(packing == test::Packing::kStored ? "stored" : "compressed");
  const std::string target = folder_ / (packing == test::Packing::kStored ? "new\\deeper" : "new\\compressed");
  InstallerProcess installer(MakeInstaller(Sample(folder_ / "unused"), Damage::kNone, packing));
  HWND dialog = installer.Await(IDC_DESTINATION);
  ASSERT_NE(dialog, nullptr);
  SetDlgItemTextA(dialog, IDC_DESTINATION, target.c_str());
  Click(dialog, IDOK);
  EXPECT_EQ(installer.Wait(), 0u);
  EXPECT_EQ(test::ReadBytes(target + "\\readme.txt"), "read me");
  EXPECT_EQ(test::ReadBytes(target + "\\bin\\tool.dat"), std::string(1000, 't'));
  EXPECT_FALSE(test::Exists(target + "\\ZTInstaller.cfg"));
  EXPECT_TRUE(MarkerAppears(target));
  }
}

TEST_F(InstallerTest, FailedInstallOpensNothing) {
  // A file where the package needs a folder: bin\tool.dat cannot be written.
  const std::string target = folder_ / "target";
  CreateDirectoryA(target.c_str(), nullptr);
  test::WriteBytes(target + "\\bin", "a file");
  InstallerProcess installer(MakeInstaller(Sample(target)));
  HWND dialog = installer.Await(IDC_DESTINATION);
  ASSERT_NE(dialog, nullptr);
  Click(dialog, IDOK);
  EXPECT_EQ(installer.Wait(), 0u);
  // What came before the failure stays, the file to open included.
  EXPECT_EQ(test::ReadBytes(target + "\\readme.txt"), "read me");
  EXPECT_TRUE(test::Exists(target + "\\opened.bat"));
  Sleep(3000);  // time enough for an opening that should not happen
  EXPECT_FALSE(test::Exists(target + "\\marker.txt"));
}

TEST_F(InstallerTest, StartUpFailureExitsWithoutAWindow) {
  const struct {
    const char* what;
    Damage damage;
    std::vector<std::string> environment;
    test::Packing packing;
  } cases[] = {
      {"one flipped bit in the data", Damage::kFlippedDataBit, {}, test::Packing::kStored},
      {"one flipped bit in the compressed data", Damage::kFlippedDataBit, {}, test::Packing::kCompressed},
      {"no package at all", Damage::kNoPackage, {}, test::Packing::kStored},
      // The settings' temporary copy cannot be made.
      {"no temporary folder", Damage::kNone, {"TMP=C:\\no\\such\\folder", "TEMP=C:\\no\\such\\folder"},
       test::Packing::kStored},
  };
  for (const auto& c : cases) {
    InstallerProcess installer(MakeInstaller(Sample(folder_ / "target"), c.damage, c.packing), c.environment);
    EXPECT_FALSE(installer.ShowedAnyWindowBeforeExit()) << c.what;
    EXPECT_EQ(installer.Wait(), DWORD(-1)) << c.what;
  }
}

// The installer as a signing tool leaves it: a certificate table after the
// package, 8-byte aligned behind zero padding, named by the PE header's
// certificate-table entry (data directory 4). The table's contents are not
// judged, so a made-up one stands in for a signature.
std::string Signed(std::string exe) {
  auto put32 = [&exe](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) exe[at + i] = char(value >> (8 * i));
  };
  uint32_t pe = 0;
  for (int i = 0; i < 4; ++i) pe |= uint32_t(uint8_t(exe[0x3C + i])) << (8 * i);
  const size_t certificate_entry = pe + 24 + 96 + 4 * 8;  // PE32 optional header, data directory 4
  exe.append((8 - exe.size() % 8) % 8, '\0');
  const uint32_t offset = uint32_t(exe.size());
  std::string table(48, 'c');
  table.replace(0, 8, std::string("\x30\0\0\0\0\x02\x02\0", 8));  // length 48, revision 2, PKCS#7
  exe += table;
  put32(certificate_entry, offset);
  put32(certificate_entry + 4, uint32_t(table.size()));
  return exe;
}

TEST_F(InstallerTest, SignedInstallerInstallsAndItsDamageIsStillFound) {
  for (size_t extra = 0; extra < 8; ++extra) {  // every length of padding before the table
    const std::string target = folder_ / ("target" + std::to_string(extra));
    Package package = Sample(target);
    package.Add("pad.txt", std::string(extra, 'p'));
    const std::string exe = MakeInstaller(package);
    test::WriteBytes(exe, Signed(test::ReadBytes(exe)));
    InstallerProcess installer(exe);
    HWND dialog = installer.Await(IDC_DESTINATION);
    ASSERT_NE(dialog, nullptr) << extra;
    Click(dialog, IDOK);
    EXPECT_EQ(installer.Wait(), 0u) << extra;
    EXPECT_EQ(test::ReadBytes(target + "\\pad.txt"), std::string(extra, 'p')) << extra;
  }
  std::string damaged = Signed(test::ReadBytes(MakeInstaller(Sample(folder_ / "damaged"))));
  damaged[damaged.size() - 48 - 40] ^= 1;  // in the package's data, well before the trailer
  const std::string exe = folder_ / "dl\\damaged.exe";
  test::WriteBytes(exe, damaged);
  InstallerProcess installer(exe);
  EXPECT_FALSE(installer.ShowedAnyWindowBeforeExit());
  EXPECT_EQ(installer.Wait(), DWORD(-1));
}

TEST_F(InstallerTest, RelativeDestinationsStartAtTheInstallersFolder) {
  const struct {
    const char* typed;
    const char* installed_in;  // below the test folder; the installer is in dl
  } cases[] = {
      {"..\\Apps", "Apps"},
      {"Sub\\Dir", "dl\\Sub\\Dir"},
      {"", "dl"},
  };
  for (const auto& c : cases) {
    InstallerProcess installer(MakeInstaller(Sample(folder_ / "unused")));
    HWND dialog = installer.Await(IDC_DESTINATION);
    ASSERT_NE(dialog, nullptr);
    SetDlgItemTextA(dialog, IDC_DESTINATION, c.typed);
    Click(dialog, IDOK);
    EXPECT_EQ(installer.Wait(), 0u) << c.typed;
    const std::string installed = folder_ / c.installed_in;
    EXPECT_EQ(test::ReadBytes(installed + "\\readme.txt"), "read me") << c.typed;
    EXPECT_TRUE(MarkerAppears(installed)) << c.typed;  // opened from the resolved folder
  }
}

TEST_F(InstallerTest, KeysDoNothingAndTheCloseBoxCancels) {
  const std::string target = folder_ / "target";
  InstallerProcess installer(MakeInstaller(Sample(target)));
  HWND dialog = installer.Await(IDC_DESTINATION);
  ASSERT_NE(dialog, nullptr);
  HWND edit = GetDlgItem(dialog, IDC_DESTINATION);
  for (WPARAM key : {VK_RETURN, VK_ESCAPE, VK_TAB}) {
    PostMessageA(edit, WM_KEYDOWN, key, 0);
    PostMessageA(edit, WM_CHAR, key == VK_ESCAPE ? 27 : key == VK_TAB ? '\t' : '\r', 0);
    PostMessageA(edit, WM_KEYUP, key, 0);
  }
  // Posted messages are handled in order: once this last one shows, the
  // keys have been through the installer's message loop.
  PostMessageA(edit, EM_SETSEL, 1, 1);
  DWORD start = 0, end = 0;
  for (int i = 0; i < 2000 && start != 1; ++i) {
    SendMessageA(edit, EM_GETSEL, WPARAM(&start), LPARAM(&end));
    if (start != 1) Sleep(5);
  }
  ASSERT_EQ(start, 1u);
  EXPECT_TRUE(installer.Running());
  EXPECT_TRUE(IsWindowVisible(dialog));
  EXPECT_FALSE(test::Exists(target));
  PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(installer.Wait(), 0u);
  EXPECT_FALSE(test::Exists(target));
}

// A second OK, queued behind the first (a double click on a loaded machine,
// automation), must not start a second install on the same folder.
TEST_F(InstallerTest, SecondOkDoesNothing) {
  const std::string target = folder_ / "target";
  Package package = Sample(target);
  for (int i = 0; i < 8; ++i) package.Add("part" + std::to_string(i) + ".bin", std::string(1 << 20, char('a' + i)));
  InstallerProcess installer(MakeInstaller(package));
  HWND dialog = installer.Await(IDC_DESTINATION);
  ASSERT_NE(dialog, nullptr);
  PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  // A second worker would find the first one's files and ask about them.
  HWND question = installer.Await(IDC_CHOICE_OVERWRITE);
  EXPECT_EQ(question, nullptr);
  if (question) Click(question, IDC_OVERWRITE_ALL);
  EXPECT_EQ(installer.Wait(), 0u);
  for (size_t i = 1; i < package.items.size(); ++i) {
    EXPECT_EQ(test::ReadBytes(target + "\\" + package.items[i].name), package.contents[i]) << package.items[i].name;
  }
  EXPECT_TRUE(MarkerAppears(target));
}

// Files install whenever their own paths fit; only an uninstall script that
// would not fit fails the install, after the files.
TEST_F(InstallerTest, DestinationNearTheLimitInstallsWhatFits) {
  const struct {
    const char* what;
    const char* uninstall_name;
    bool completes;
  } cases[] = {
      {"no script asked for", "", true},
      {"script path too long", "ZT Long", false},
  };
  for (const auto& c : cases) {
    // 249 bytes: "a.txt" joins to 255, "install.inf" to 261.
    const std::string base = folder_ / (std::string(c.uninstall_name[0] ? "s" : "n"));
    const std::string target = base + "\\" + std::string(248 - base.size(), 'd');
    ASSERT_EQ(target.size(), 249u);
    ASSERT_TRUE(CreateDirectoryA(base.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(target.c_str(), nullptr));
    Package package;
    package.Add("ZTInstaller.cfg", "[Preference]\r\nDefaultDirectory=" + target + "\r\nAutoOpenFile=a.bat\r\nUninstallName=" +
                                       c.uninstall_name + "\r\n");
    package.Add("a.bat", "@echo opened> \"%~dp0m.txt\"\r\n");
    InstallerProcess installer(MakeInstaller(package));
    HWND dialog = installer.Await(IDC_DESTINATION);
    ASSERT_NE(dialog, nullptr) << c.what;
    Click(dialog, IDOK);
    EXPECT_EQ(installer.Wait(), 0u) << c.what;
    EXPECT_TRUE(test::Exists(target + "\\a.bat")) << c.what;
    EXPECT_FALSE(test::MachineKeyExists(std::string(test::kUninstallKeys) + "ZT Long")) << c.what;
    if (c.completes) {
      EXPECT_TRUE(MarkerAppears(target, "m.txt")) << c.what;
    } else {
      Sleep(3000);  // time enough for an opening that should not happen
      EXPECT_FALSE(test::Exists(target + "\\m.txt")) << c.what;
    }
  }
}

// Files of 1 MiB each, so that a cancel lands while one is being copied.
Package Chunks(const std::string& target, int count) {
  Package package;
  package.Add("ZTInstaller.cfg", "[Preference]\r\nDefaultDirectory=" + target + "\r\nAutoOpenFile=opened.bat\r\n");
  for (int i = 0; i < count; ++i) package.Add("part" + std::to_string(10 + i) + ".bin", std::string(1 << 20, char('a' + i)));
  package.Add("opened.bat", "@echo opened> \"%~dp0marker.txt\"\r\n");
  return package;
}

// Files of the run appear in order; all but the last one present are whole.
void ExpectOnlyTheCurrentFileCut(const std::string& target, const Package& package) {
  bool gone = false;
  for (size_t i = 1; i < package.items.size(); ++i) {
    const std::string path = target + "\\" + package.items[i].name;
    if (!test::Exists(path)) {
      gone = true;
      continue;
    }
    ASSERT_FALSE(gone) << package.items[i].name << " written after a file that was not";
    const std::string bytes = test::ReadBytes(path);
    const bool last_present = i + 1 == package.items.size() || !test::Exists(target + "\\" + package.items[i + 1].name);
    if (!last_present) EXPECT_EQ(bytes, package.contents[i]) << package.items[i].name;
    else EXPECT_EQ(bytes, package.contents[i].substr(0, bytes.size())) << package.items[i].name;
  }
}

TEST_F(InstallerTest, CancelWhileTheQuestionIsOpenLeavesTheFile) {
  const std::string target = folder_ / "target";
  CreateDirectoryA(target.c_str(), nullptr);
  test::WriteBytes(target + "\\part11.bin", "mine");
  const Package package = Chunks(target, 3);
  InstallerProcess installer(MakeInstaller(package));
  HWND dialog = installer.Await(IDC_DESTINATION);
  ASSERT_NE(dialog, nullptr);
  Click(dialog, IDOK);
  HWND question = installer.Await(IDC_CHOICE_OVERWRITE);
  ASSERT_NE(question, nullptr);
  HWND progress = installer.Await(IDC_FILE_PROGRESS);
  ASSERT_NE(progress, nullptr);
  Click(progress, IDCANCEL);
  EXPECT_EQ(installer.Wait(), 0u);
  EXPECT_EQ(test::ReadBytes(target + "\\part11.bin"), "mine");
  EXPECT_FALSE(test::Exists(target + "\\part12.bin"));
  EXPECT_FALSE(test::Exists(target + "\\marker.txt"));
}

// Cancel in the progress window at many moments of a run: every run ends
// promptly, nothing is opened, and only the file being copied is cut.
TEST_F(InstallerTest, CancelAtAnyMomentEndsPromptly) {
  const int kRuns = 50;
  const Package package = Chunks(folder_ / "unused", 32);
  const std::string exe = MakeInstaller(package);
  // The clicks spread over the copy as long as it lasts on this machine, or
  // over its first 200 ms where it lasts longer.
  DWORD copy_ms = 0;
  {
    TempFolder target;
    InstallerProcess installer(exe);
    HWND dialog = installer.Await(IDC_DESTINATION);
    ASSERT_NE(dialog, nullptr);
    SetDlgItemTextA(dialog, IDC_DESTINATION, target.path().c_str());
    Click(dialog, IDOK);
    HWND progress = installer.Await(IDC_FILE_PROGRESS);
    ASSERT_NE(progress, nullptr);
    const DWORD start = GetTickCount();
    while (IsWindow(progress) && IsWindowVisible(progress)) Sleep(1);
    copy_ms = std::min<DWORD>(GetTickCount() - start, 200);
    ASSERT_EQ(installer.Wait(), 0u);
  }
  DWORD longest = 0;
  int cut_short = 0;
  for (int run = 0; run < kRuns; ++run) {
    TempFolder target;
    InstallerProcess installer(exe);
    HWND dialog = installer.Await(IDC_DESTINATION);
    ASSERT_NE(dialog, nullptr) << "run " << run;
    SetDlgItemTextA(dialog, IDC_DESTINATION, target.path().c_str());
    Click(dialog, IDOK);
    HWND progress = installer.Await(IDC_FILE_PROGRESS);
    Sleep(DWORD(run) * copy_ms / kRuns);
    // Posted, as a real click comes through the queue: it would wait there
    // behind anything the run had posted.
    const DWORD start = GetTickCount();
    if (progress) PostMessageA(GetDlgItem(progress, IDCANCEL), BM_CLICK, 0, 0);
    ASSERT_EQ(installer.Wait(), 0u) << "run " << run;
    longest = std::max(longest, GetTickCount() - start);
    ExpectOnlyTheCurrentFileCut(target.path(), package);
    // A cancel that came in time leaves the file unopened.
    if (!test::Exists(target / package.items.back().name)) {
      ++cut_short;
      EXPECT_FALSE(test::Exists(target / "marker.txt"));
    }
  }
  std::printf("clicks spread over %lu ms; %d cancelled runs, %d stopped before the last file; "
              "longest from the click to the exit: %lu ms\n",
              copy_ms, kRuns, cut_short, longest);
  EXPECT_GE(cut_short, kRuns / 4);  // the clicks really land during the copy
  EXPECT_LT(longest, 5000u);  // generous: the install-speed benchmark reports the real figure
}

}  // namespace
}  // namespace zt
