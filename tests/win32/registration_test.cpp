// The uninstall script, the uninstall entry, program groups and shortcuts,
// written into real folders and the prefix's registry.
#include <windows.h>
#include <objbase.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "register/registration.h"
#include "registration_helpers.h"
#include "res/resource_ids.h"
#include "settings/settings.h"
#include "test_files.h"

namespace zt {
namespace {

using test::TempFolder;

// The template exactly as the installer must carry it.
const std::string kTemplate =
    "[Version]\r\nSignature = \"$CHICAGO$\"\r\nSetupClass=BASE\r\n\r\n"
    "[DefaultInstall]\r\nUpdateInis = Prog.Grp.Add\r\n\r\n"
    "[DefaultUnInstall]\r\nDelFiles = Out.Files\r\nDelReg = Del.Reg\r\nUpdateInis = Prog.Grp.Remove\r\n\r\n"
    "[Out.Files]\r\n%s\r\n\r\n[DestinationDirs]\r\nOut.Files = 01\r\n\r\n"
    "[SourceDisksNames]\r\n1 = \"%s\",\"\",1\r\n\r\n[SourceDisksFiles]\r\n%s\r\n\r\n"
    "[Del.Reg]\r\nHKLM,%%UNINSTALL%%\r\n%s\r\n\r\n"
    "[Strings]\r\nUNINSTALL = \"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\%s\"\r\nDIR = \"%s\"\r\n";

// The script as the template and the six values make it, by plain text
// replacement, independent of the code under test.
std::string ExpectedScript(const std::vector<std::string>& values) {
  std::string text;
  size_t next = 0;
  // Walks the template one character at a time. Each "%s" takes the next value in order, "%%"
  // becomes one percent sign, and anything else is copied. For example "HKLM,%%UNINSTALL%%" yields
  // "HKLM,%UNINSTALL%". Values are inserted verbatim, so percent signs inside them are never
  // reinterpreted.
  for (size_t i = 0; i < kTemplate.size(); ++i) {
    if (kTemplate.compare(i, 2, "%s") == 0) {
      text += values.at(next++);
      ++i;
    } else if (kTemplate.compare(i, 2, "%%") == 0) {
      text += '%';
      ++i;
    } else {
      text += kTemplate[i];
    }
  }
  // Fails the test when more values were given than there are %s markers; with too few, values.at
  // throws instead.
  EXPECT_EQ(next, values.size());
  return text;
}

// Writes one line per name with entry_tail, then the script's own name with script_tail. For names
// {"a"}, script "x.inf" and the delete tails this gives "a
// ,DELFLG_IN_USE1\r\nx.inf,DELFLG_IN_USE1\r\n": only the script's line lacks the space.
std::string Lists(const std::vector<std::string>& names, const std::string& script, const char* entry_tail,
                  const char* script_tail) {
  std::string list;
  for (const std::string& name : names) list += name + entry_tail;
  return list + script + script_tail;
}
std::string DeleteList(const std::vector<std::string>& names, const std::string& script) {
  return Lists(names, script, " ,DELFLG_IN_USE1\r\n", ",DELFLG_IN_USE1\r\n");
}
std::string SourceList(const std::vector<std::string>& names, const std::string& script) {
  return Lists(names, script, " = 1\r\n", "= 1\r\n");
}

// A std::string copy so the uninstall name can be joined with +; it ends in a backslash, ready for
// that name.
const std::string kUninstallKeys = test::kUninstallKeys;

class UninstallScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets a fresh Tool folder inside the temporary folder. Destination is stored
    // without a trailing backslash, and the settings also carry the script name, the uninstall
    // name and a key to remove.
    destination_ = folder_ / "Tool";
    CreateDirectoryA(destination_.c_str(), nullptr);
    lstrcpyA(settings_.Destination, destination_.c_str());
    lstrcpyA(settings_.InfoFileName, "install.inf");
    lstrcpyA(settings_.UninstallName, "ZT Registration Test");
    lstrcpyA(settings_.RemoveRegKey, "HKCU,Software\\ZT Registration Test");
  }
  void TearDown() override {
    // The uninstall entry lives under HKEY_LOCAL_MACHINE, outside the temporary folder, so it has
    // to be deleted after each test.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, (kUninstallKeys + settings_.UninstallName).c_str());
  }

  // A package of empty entries with these names.
  void Open(const std::vector<std::string>& names) { OpenInto(names, &package_); }
  // Every entry gets empty contents. ASSERT_EQ in this helper returns only from the helper, so the
  // calling test carries on after a failed open.
  void OpenInto(const std::vector<std::string>& names, Package* package) {
    std::vector<PackageItem> items;
    std::vector<std::string> contents;
    for (const std::string& name : names) {
      items.push_back(test::Item(name, ""));
      contents.push_back("");
    }
    test::WritePackageFile(folder_ / "package.bin", items, contents);
    ASSERT_EQ(package->OpenPackage((folder_ / "package.bin").c_str()), kOk);
  }

  std::string ScriptPath() { return destination_ + "\\" + settings_.InfoFileName; }
  int Write(DWORD platform = VER_PLATFORM_WIN32_NT) {
    // Defaults to the NT platform; the short-name test passes VER_PLATFORM_WIN32_WINDOWS instead.
    return WriteUninstallScript(package_, settings_, ScriptPath().c_str(), platform);
  }
  std::string Script() { return test::ReadBytes(ScriptPath()); }
  std::string Key() { return kUninstallKeys + settings_.UninstallName; }
  // The script expected for the entries, in the long form.
  std::string Expected(const std::vector<std::string>& names) {
    // The six values go in template order: delete list, disk name, source list, RemoveRegKey,
    // uninstall name for the key, and the destination with a trailing backslash.
    const std::string script = settings_.InfoFileName;
    return ExpectedScript({DeleteList(names, script), settings_.UninstallName, SourceList(names, script),
                           settings_.RemoveRegKey, settings_.UninstallName, destination_ + "\\"});
  }

  TempFolder folder_;
  std::string destination_;
  Package package_;
  SetupSettings settings_;
};

TEST_F(UninstallScriptTest, SmallPackageByteForByteAndItsEntry) {
  Open({"app.exe", "readme.txt"});
  ASSERT_EQ(Write(), kOk);
  EXPECT_EQ(Script(), ExpectedScript({"app.exe ,DELFLG_IN_USE1\r\nreadme.txt ,DELFLG_IN_USE1\r\n"
                                      "install.inf,DELFLG_IN_USE1\r\n",
                                      "ZT Registration Test", "app.exe = 1\r\nreadme.txt = 1\r\ninstall.inf= 1\r\n",
                                      "HKCU,Software\\ZT Registration Test", "ZT Registration Test",
                                      destination_ + "\\"}));
  // The write appends a backslash to Destination in place, and the script's DIR value carries it
  // too.
  EXPECT_EQ(std::string(settings_.Destination), destination_ + "\\");
  // The display name gets " (Uninstall Only)" appended. The uninstall string runs the script's
  // DefaultUninstall section through advpack.dll, with the rundll32 path quoted in full.
  EXPECT_EQ(test::ReadMachineValue(Key(), "DisplayName"), "ZT Registration Test (Uninstall Only)");
  EXPECT_EQ(test::ReadMachineValue(Key(), "UninstallString"),
            "\"" + test::Rundll32() + "\" advpack.dll,LaunchINFSection \"" + destination_ + "\\install.inf\",DefaultUninstall");
}

TEST_F(UninstallScriptTest, ListsEveryEntryAndCopiesValuesUnchanged) {
  const struct {
    const char* what;
    std::vector<std::string> names;
    const char* uninstall_name;
    const char* remove_reg_key;
  } cases[] = {
      {"settings file in its place", {"readme.txt", "ZTInstaller.cfg", "bin\\tool.exe"}, "ZT Registration Test",
       "HKCU,Software\\X"},
      {"no entries", {}, "ZT Registration Test", "HKCU,Software\\X"},
      {"percent and quotes", {"100% \"done\".txt"}, "ZT 100% \"Test\" %s", "HKCU,\"Software\\A%B\",%d"},
      {"empty RemoveRegKey", {"a.txt"}, "ZT Registration Test", ""},
  };
  // All cases share the fixture's folder and script path. Each case opens its own package and
  // restores Destination, which the previous write had extended with a backslash. It then deletes
  // the registry entry before the next case.
  for (const auto& c : cases) {
    Package package;
    OpenInto(c.names, &package);
    lstrcpyA(settings_.UninstallName, c.uninstall_name);
    lstrcpyA(settings_.RemoveRegKey, c.remove_reg_key);
    lstrcpyA(settings_.Destination, destination_.c_str());
    ASSERT_EQ(WriteUninstallScript(package, settings_, ScriptPath().c_str(), VER_PLATFORM_WIN32_NT), kOk) << c.what;
    // The third case checks that "%s", "%d" and quotes in names and settings reach the script
    // unchanged, with no format expansion.
    EXPECT_EQ(Script(), Expected(c.names)) << c.what;
    EXPECT_EQ(test::ReadMachineValue(Key(), "DisplayName"), std::string(c.uninstall_name) + " (Uninstall Only)") << c.what;
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, Key().c_str());
  }
}

TEST_F(UninstallScriptTest, EmptyUninstallNameLeavesEverythingAsItWas) {
  Open({"app.exe"});
  // With an empty uninstall name the write reports kOk but does nothing. No script is written, no
  // values land on the Uninstall key itself, and Destination keeps no added backslash.
  settings_.UninstallName[0] = '\0';
  EXPECT_EQ(Write(), kOk);
  EXPECT_FALSE(test::Exists(destination_ + "\\install.inf"));
  // Drops the trailing backslash so the check reads the Uninstall key itself, where an empty name
  // would have put the values.
  const std::string uninstall_keys = kUninstallKeys.substr(0, kUninstallKeys.size() - 1);
  EXPECT_EQ(test::ReadMachineValue(uninstall_keys, "DisplayName"), "<none>");
  EXPECT_EQ(test::ReadMachineValue(uninstall_keys, "UninstallString"), "<none>");
  EXPECT_EQ(std::string(settings_.Destination), destination_);
}

TEST_F(UninstallScriptTest, LongerOldScriptIsCutAndBackslashNotDoubled) {
  Open({"app.exe"});
  // A 20000-byte old script, longer than the new one, checks that the file is truncated rather
  // than overwritten only at its start. The extra backslash on Destination checks that the result
  // still has a single one.
  test::WriteBytes(destination_ + "\\install.inf", std::string(20000, 'x'));
  lstrcatA(settings_.Destination, "\\");
  ASSERT_EQ(Write(), kOk);
  EXPECT_EQ(Script(), Expected({"app.exe"}));
}

TEST_F(UninstallScriptTest, ScriptThatCannotBeWrittenLeavesTheRegistryAlone) {
  Open({"app.exe"});
  // The script cannot be created with a folder in its place, and the uninstall key must not
  // appear. This shows the registry is written only after the script succeeds.
  CreateDirectoryA((destination_ + "\\install.inf").c_str(), nullptr);  // a folder in the script's place
  EXPECT_EQ(Write(), kFailed);
  EXPECT_FALSE(test::MachineKeyExists(Key()));
}

// Far beyond the 64 KiB the script once had, and values beyond the 1024
// bytes of the platform's formatting: all of it whole.
TEST_F(UninstallScriptTest, LargePackageAndLongValuesAreWrittenWhole) {
  std::vector<std::string> names;
  // 3000 names of about 30 bytes, each listed twice, push the expected script past 200000 bytes.
  // The 3000-character RemoveRegKey goes past 1024 bytes.
  for (int i = 0; i < 3000; ++i) names.push_back("folder\\file number " + std::to_string(i) + " of many.txt");
  Open(names);
  lstrcpyA(settings_.RemoveRegKey, ("HKCU,Software\\" + std::string(3000, 'r')).c_str());
  ASSERT_EQ(Write(), kOk);
  const std::string expected = Expected(names);
  EXPECT_GT(expected.size(), 200000u);
  EXPECT_EQ(Script(), expected);
}

TEST_F(UninstallScriptTest, ShortNameModeListsShortFormsOfEveryComponent) {
  const std::vector<std::string> names = {"Long File Name.txt", "app.exe", "Long Folder Name\\Another Long Name.txt",
                                          "ZTInstaller.cfg"};
  Open(names);
  lstrcpyA(settings_.InfoFileName, "Long Script Name.inf");
  CreateDirectoryA((destination_ + "\\Long Folder Name").c_str(), nullptr);
  // Only the first three entries are created on disk, because GetShortPathNameA needs existing
  // files; app.exe is already a short name.
  for (size_t i = 0; i < 3; ++i) test::WriteBytes(destination_ + "\\" + names[i], "x");
  ASSERT_EQ(Write(VER_PLATFORM_WIN32_WINDOWS), kOk);

  // The file system's own short forms, below the destination's.
  auto short_path = [](const std::string& path) {
    char buffer[MAX_PATH] = {};
    EXPECT_NE(GetShortPathNameA(path.c_str(), buffer, MAX_PATH), 0u) << path;
    return std::string(buffer);
  };
  const std::string base = short_path(destination_) + "\\";
  // Strips the destination's own short prefix, so each result is relative: a name inside the long
  // folder comes back as two short components joined by a backslash.
  auto short_name = [&](const std::string& name) { return short_path(destination_ + "\\" + name).substr(base.size()); };
  const std::vector<std::string> listed = {short_name(names[0]), "app.exe", short_name(names[2]), "ZTInstaller.cfg"};
  // These checks make sure the file system really produced short forms; without them the
  // comparison below would prove nothing.
  EXPECT_NE(listed[0], names[0]);
  EXPECT_EQ(listed[2].find("Long"), std::string::npos) << listed[2];
  EXPECT_EQ(Script(), Expected(listed));  // the script's own name stays long
  // Before NT, rundll32 lived in the Windows folder.
  EXPECT_EQ(test::ReadMachineValue(Key(), "UninstallString"),
            "\"" + test::WindowsFolder() + "\\rundll32.exe\" advpack.dll,LaunchINFSection \"" +
                short_path(destination_ + "\\Long Script Name.inf") + "\",DefaultUninstall");
}

TEST(ShortPath, WithoutAShortFormTheLongPathStands) {
  TextBuilder out;
  // A path that does not exist has no short form, so it is appended unchanged.
  AppendShortPath("C:\\no such folder\\no such script.inf", &out);
  EXPECT_STREQ(out.c_str(), "C:\\no such folder\\no such script.inf");
}

TEST(RegistryString, ValuesAreStoredWhole) {
  const std::string key = "Software\\ZT Registration Test Values";
  const std::string long_text(5000, 'v');
  // 5000 bytes, and a value with a percent sign and quotes, check that strings are stored without
  // truncation or formatting.
  EXPECT_EQ(SetRegistryString(HKEY_LOCAL_MACHINE, key.c_str(), "Long", long_text.c_str()), kOk);
  EXPECT_EQ(SetRegistryString(HKEY_LOCAL_MACHINE, key.c_str(), "Marks", "50% \"x\""), kOk);
  EXPECT_EQ(test::ReadMachineValue(key, "Long"), long_text);
  EXPECT_EQ(test::ReadMachineValue(key, "Marks"), "50% \"x\"");
  EXPECT_EQ(SetRegistryString(HKEY_LOCAL_MACHINE, (key + "\\Bare").c_str(), "Unset", nullptr), kOk);
  EXPECT_TRUE(test::MachineKeyExists(key + "\\Bare"));
  EXPECT_EQ(test::ReadMachineValue(key + "\\Bare", "Unset"), "<none>");
  // The subkey goes first, because RegDeleteKeyA does not delete a key that still has subkeys.
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, (key + "\\Bare").c_str());
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, key.c_str());
  // A handle that is not an open key must make the call report kFailed.
  EXPECT_EQ(SetRegistryString(reinterpret_cast<HKEY>(0x1234), "Software", "v", "t"), kFailed);
}

TEST(TemplateResource, StubCarriesTheTemplateByteForByte) {
  // Loaded as a data file so its resources can be read without running its code.
  HMODULE stub = LoadLibraryExA(ZT_STUB_PATH, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(stub, nullptr);
  HRSRC found = FindResourceA(stub, MAKEINTRESOURCEA(IDR_UNINSTALL_TEMPLATE), "BINARY");
  ASSERT_NE(found, nullptr);
  const char* bytes = static_cast<const char*>(LockResource(LoadResource(stub, found)));
  const std::string stored(bytes, SizeofResource(stub, found));
  FreeLibrary(stub);
  EXPECT_EQ(stored.size(), 443u);
  // The stored bytes must equal kTemplate exactly, so the expected scripts built from kTemplate
  // above match what the installer really uses.
  EXPECT_EQ(stored, kTemplate);
}

void RemoveGroup(const std::string& group) { test::RemoveTree(test::ProgramsFolder() + "\\" + group); }

class ProgramGroupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // COM is set up for each test because saving links and ReadLink both need it. The group is
    // removed first so a leftover from an earlier run cannot satisfy the checks.
    CoInitialize(nullptr);
    RemoveGroup(kGroup);
    destination_ = folder_ / "dest";
    CreateDirectoryA(destination_.c_str(), nullptr);
    // Here Destination already ends in a backslash, unlike in the uninstall-script fixture.
    lstrcpyA(settings_.Destination, (destination_ + "\\").c_str());
    inf_ = destination_ + "\\install.inf";
  }
  void TearDown() override {
    RemoveGroup(kGroup);
    CoUninitialize();
  }
  void AddShortcut(const char* title, const char* file, const char* group, const char* arguments) {
    ShortcutSpec shortcut;
    shortcut.Title.Assign(title);
    shortcut.FileName.Assign(file);
    shortcut.CreatePath.Assign(group);
    shortcut.Argments.Assign(arguments);
    // Append takes the spec by rvalue and reports failure with false.
    ASSERT_TRUE(settings_.Shortcuts.Append(static_cast<ShortcutSpec&&>(shortcut)));
  }
  std::string Link(const std::string& relative) { return test::ProgramsFolder() + "\\" + relative + ".lnk"; }

  static constexpr const char* kGroup = "ZT Link Test";
  TempFolder folder_;
  std::string destination_;
  std::string inf_;
  SetupSettings settings_;
};

TEST_F(ProgramGroupsTest, SectionsAppendedGroupsAppliedLinksSaved) {
  test::WriteBytes(inf_, "[Version]\r\nSignature = \"$CHICAGO$\"\r\n\r\n[DefaultInstall]\r\nUpdateInis = Prog.Grp.Add\r\n");
  AddShortcut("First", "tool.exe", kGroup, "/x \"y z\"");
  AddShortcut("Sub\\Second", "bin\\other.exe", kGroup, "");
  ASSERT_EQ(AddProgramGroups(settings_, nullptr, inf_.c_str()), kOk);

  const std::string d = destination_ + "\\";
  const std::string first = d + "tool.exe", second = d + "bin\\other.exe";
  // Each shortcut gets its own progman group number, in order. Quotes inside a line are doubled:
  // the title, the target (twice) and the working folder are each wrapped in "" pairs within the
  // outer quotes.
  EXPECT_EQ(test::ReadBytes(inf_),
            "[Version]\r\nSignature = \"$CHICAGO$\"\r\n\r\n[DefaultInstall]\r\nUpdateInis = Prog.Grp.Add\r\n"
            "\r\n\r\n[Prog.Grp.Add]\r\n"
            "setup.ini,progman.groups,,\"group1=ZT Link Test\"\r\n"
            "setup.ini,group1,,\"\"\"First\"\",\"\"" + first + "\"\",\"\"" + first + "\"\",,,\"\"" + d + "\"\",\"\r\n"
            "setup.ini,progman.groups,,\"group2=ZT Link Test\"\r\n"
            "setup.ini,group2,,\"\"\"Sub\\Second\"\",\"\"" + second + "\"\",\"\"" + second + "\"\",,,\"\"" + d +
            "\"\",\"\r\n"
            "\r\n\r\n[Prog.Grp.Remove]\r\n"
            "setup.ini,progman.groups,,\"group1=ZT Link Test\"\r\nsetup.ini,group1,,\"First\"\r\n"
            "setup.ini,progman.groups,,\"group2=ZT Link Test\"\r\nsetup.ini,group2,,\"Sub\\Second\"\r\n");

  // The install section ran before the shortcuts were made.
  char group[MAX_PATH] = {};
  // setup.ini in the Windows folder carries group2 only if the call applied the install section.
  GetPrivateProfileStringA("progman.groups", "group2", "", group, MAX_PATH, (test::WindowsFolder() + "\\setup.ini").c_str());
  EXPECT_STREQ(group, kGroup);

  test::LinkInfo info;
  ASSERT_TRUE(test::ReadLink(Link("ZT Link Test\\First"), &info));
  EXPECT_EQ(info.target, first);
  EXPECT_EQ(info.arguments, "/x \"y z\"");
  EXPECT_EQ(info.working_folder, d);
  ASSERT_TRUE(test::ReadLink(Link("ZT Link Test\\Sub\\Second"), &info));
  EXPECT_EQ(info.target, second);
  EXPECT_EQ(info.arguments, "");
}

TEST_F(ProgramGroupsTest, ShortcutThatCannotBeSavedStopsTheRest) {
  test::WriteBytes(inf_, "");
  AddShortcut("Good", "a.exe", kGroup, "");
  // A "|" is not allowed in file names, so saving this link fails: the first link stays and the
  // third is never made.
  AddShortcut("Bad|Name", "a.exe", kGroup, "");
  AddShortcut("After", "a.exe", kGroup, "");
  EXPECT_EQ(AddProgramGroups(settings_, nullptr, inf_.c_str()), kFailed);
  EXPECT_TRUE(test::Exists(Link("ZT Link Test\\Good")));
  EXPECT_FALSE(test::Exists(Link("ZT Link Test\\After")));
  // The sections are in the script even though the call failed, so they were written before the
  // failing link.
  EXPECT_NE(test::ReadBytes(inf_).find("[Prog.Grp.Remove]"), std::string::npos);
}

TEST_F(ProgramGroupsTest, MissingScriptGetsNoSectionsButLinksAreMade) {
  // An empty group puts the link straight into the Programs folder.
  AddShortcut("Only", "a.exe", "", "");
  ASSERT_EQ(AddProgramGroups(settings_, nullptr, inf_.c_str()), kOk);
  // Without a script file the call still succeeds, and it creates no file.
  EXPECT_FALSE(test::Exists(inf_));
  EXPECT_TRUE(test::Exists(Link("Only")));
  // Deleted here because TearDown removes only the group folder.
  DeleteFileA(Link("Only").c_str());
}

}  // namespace
}  // namespace zt
