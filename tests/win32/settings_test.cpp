/*
 * Tests LoadSetupSettings, which fills a SetupSettings from the ZTInstaller.cfg entry of a
 * package. Each load builds setup.exe in a fixture folder from three fixed entries and, when
 * asked, the settings file, and opens it with Package. It then fills every text field of a fresh
 * SetupSettings with 'Q', adds a stale shortcut and loads, so any field the loader skips shows up.
 * TMP and TEMP point at a folder owned by the fixture for the whole test, and that folder must be
 * empty after every load. Destinations are compared with shell folder paths queried at run time.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "test_files.h"

namespace zt {
namespace {

using test::Item;
using test::TempFolder;

// The default window title, compared byte for byte with what the loader writes when no TitleFormat
// is given.
constexpr char kDefaultTitle[] = "インストール先のフォルダを指定してください";
using TextField = char (SetupSettings::*)[kTextCapacity];

// The shell's path for a CSIDL, the reference for every destination check; a failed query is
// reported with the CSIDL and the zeroed buffer is returned.
std::string ShellFolder(int csidl) {
  char path[MAX_PATH] = {};
  EXPECT_EQ(SHGetFolderPathA(nullptr, csidl, nullptr, 0, path), S_OK) << csidl;
  return path;
}

// The folder of the running test executable without its trailing backslash: for C:\t\tests.exe,
// rfind gives index 4 and substr keeps C:\t.
std::string ExecutableFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  const std::string full = path;
  return full.substr(0, full.rfind('\\'));
}

// One backslash between the parts, as a path join gives.
std::string Join(std::string base, const std::string& part) {
  while (!base.empty() && base.back() == '\\') base.pop_back();
  // Drops trailing backslashes of base and skips leading ones of part, so "C:\Temp\" and "\Tool"
  // give "C:\Temp\Tool". part must hold a character other than '\', and callers only pass a
  // non-empty part.
  return base + "\\" + part.substr(part.find_first_not_of('\\'));
}

// Sets an environment variable for one scope.
class ScopedVariable {
 public:
  // Saves the old value before overwriting it. A variable that is missing, empty or at least
  // MAX_PATH chars long gives a length of 0 or one of MAX_PATH or more, so it counts as absent and
  // is deleted on exit.
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    char old[MAX_PATH];
    const DWORD length = GetEnvironmentVariableA(name, old, MAX_PATH);
    had_ = length > 0 && length < MAX_PATH;
    if (had_) old_ = old;
    SetEnvironmentVariableA(name, value.c_str());
  }
  // A nullptr value removes the variable, so one that did not exist before is gone again.
  ~ScopedVariable() { SetEnvironmentVariableA(name_, had_ ? old_.c_str() : nullptr); }

 private:
  // Only the pointer is kept, so the name must outlive the object; the callers pass string
  // literals.
  const char* name_;
  bool had_ = false;
  std::string old_;
};

// Changes the process's current directory for one scope and restores the saved one on destruction.
// A failed change is reported, and the old directory is still restored.
class ScopedCurrentDirectory {
 public:
  explicit ScopedCurrentDirectory(const std::string& folder) {
    GetCurrentDirectoryA(MAX_PATH, old_);
    EXPECT_TRUE(SetCurrentDirectoryA(folder.c_str()));
  }
  ~ScopedCurrentDirectory() { SetCurrentDirectoryA(old_); }

 private:
  char old_[MAX_PATH];
};

// Every load runs with the temporary folder pointed at a folder of its own,
// which must be empty again afterwards, whatever the outcome.
class SettingsTest : public ::testing::Test {
 protected:
  int Load(const std::string& cfg) { return LoadPackage(true, cfg); }
  int LoadWithoutSettingsFile() { return LoadPackage(false, ""); }

  // The three plain entries, one with a double-byte folder name, are the files that AutoOpenFile
  // and shortcut FileName values are checked against. For example, docs\missing.txt is not among
  // them, so it is rejected.
  int LoadPackage(bool with_cfg, const std::string& cfg) {
    std::vector<PackageItem> items;
    std::vector<std::string> contents;
    for (const char* name : {"app.exe", "docs\\readme.txt", "ソフト\\表示.exe"}) {
      items.push_back(Item(name, "x"));
      contents.push_back("x");
    }
    if (with_cfg) {
      items.push_back(Item("ZTInstaller.cfg", cfg));
      contents.push_back(cfg);
    }
    const std::string path = folder_ / "setup.exe";
    test::WritePackageFile(path, items, contents);
    Package package;
    EXPECT_EQ(package.OpenPackage(path.c_str()), kOk);

    // Stale contents everywhere, so that a field left unset shows.
    settings_ = std::make_unique<SetupSettings>();
    for (TextField field : kTextFields) {
      // Only kTextCapacity - 1 bytes are filled, and the last byte is left untouched.
      memset(settings_.get()->*field, 'Q', kTextCapacity - 1);
    }
    ShortcutSpec stale;
    stale.FileName.Assign("stale.exe");
    // The cast moves stale into the list, as std::move would. The tests that expect an empty or
    // exact list rely on the load clearing it.
    settings_->Shortcuts.Append(static_cast<ShortcutSpec&&>(stale));

    const int result = LoadSetupSettings(nullptr, package, settings_.get());
    // This check runs after every load, successful or not: no copy may be left in the temporary
    // folder.
    EXPECT_EQ(test::FilesIn(temp_.path()), std::vector<std::string>{});
    return result;
  }

  std::vector<std::string> ShortcutFileNames() const {
    std::vector<std::string> names;
    for (const ShortcutSpec& shortcut : settings_->Shortcuts) names.push_back(shortcut.FileName.c_str());
    return names;
  }

  // The text fields that are prefilled before each load. A text field missing from this table
  // escapes the stale-content check.
  static constexpr TextField kTextFields[] = {
      &SetupSettings::WindowTitle,   &SetupSettings::Destination,    &SetupSettings::DestinationSuffix,
      &SetupSettings::AutoOpenFile, &SetupSettings::InfoFileName, &SetupSettings::UninstallName,
      &SetupSettings::RemoveRegKey};

  TempFolder folder_;
  TempFolder temp_;
  // Members are built in declaration order, so temp_ exists before TMP and TEMP point at it. They
  // are destroyed in reverse, so both variables are restored before temp_ is removed.
  ScopedVariable tmp_{"TMP", temp_.path()};
  ScopedVariable temp_variable_{"TEMP", temp_.path()};
  std::unique_ptr<SetupSettings> settings_;
};

// Without a settings file, every prefilled field and the stale shortcut must be replaced. The
// destination is the desktop folder and InfoFileName is install.inf.
TEST_F(SettingsTest, PackageWithoutSettingsFileGetsEveryDefault) {
  ASSERT_EQ(LoadWithoutSettingsFile(), kOk);
  EXPECT_STREQ(settings_->WindowTitle, kDefaultTitle);
  EXPECT_EQ(settings_->Destination, ShellFolder(CSIDL_DESKTOPDIRECTORY));
  EXPECT_STREQ(settings_->DestinationSuffix, "");
  EXPECT_STREQ(settings_->AutoOpenFile, "");
  EXPECT_STREQ(settings_->InfoFileName, "install.inf");
  EXPECT_STREQ(settings_->UninstallName, "");
  EXPECT_STREQ(settings_->RemoveRegKey, "");
  EXPECT_TRUE(settings_->Shortcuts.empty());
}

TEST_F(SettingsTest, DefaultDirectoryTokensAndSuffix) {
  // Indexes into bases; kNone means the value is used as written.
  enum Base { kNone, kDesktop, kProgramFiles, kTemp, kExecutable };
  const std::string long_part(300, 'L');
  const struct {
    std::string cfg;
    Base base;
    std::string part;  // joined to the base, or the whole destination without one
    std::string suffix;
  } cases[] = {
      {"", kDesktop, "", ""},
      {"[Preference]\r\nDefaultDirectory=%DeskTop%\r\n", kDesktop, "", ""},
      {"[Preference]\r\nDefaultDirectory=%DESKTOP%\\Tool\r\n", kDesktop, "Tool", "\\Tool"},
      {"[Preference]\r\nDefaultDirectory=%desktop%Tool\r\n", kDesktop, "Tool", "Tool"},
      {"[Preference]\r\nDefaultDirectory=%program files%\\Tool\r\n", kProgramFiles, "Tool", "\\Tool"},
      {"[Preference]\r\nDefaultDirectory=%PROGRAM FILES%Tool\\Sub\r\n", kProgramFiles, "Tool\\Sub", "Tool\\Sub"},
      {"[Preference]\r\nDefaultDirectory=%TEMP%\\Tool\r\n", kTemp, "Tool", "\\Tool"},
      {"[Preference]\r\nDefaultDirectory=%temp%Tool\r\n", kTemp, "Tool", "Tool"},
      {"[Preference]\r\nDefaultDirectory=%currentdirectory%\\Sub\r\n", kExecutable, "Sub", "\\Sub"},
      {"[Preference]\r\nDefaultDirectory=%CurrentDirectory%Sub\r\n", kExecutable, "Sub", "Sub"},
      // Second bytes 0x5C (ソ, 表) are not path separators.
      {"[Preference]\r\nDefaultDirectory=%Program Files%\\ソフト\\表示\r\n", kProgramFiles, "ソフト\\表示",
       "\\ソフト\\表示"},
      {"[Preference]\r\nDefaultDirectory=Tool\\Sub\r\n", kNone, "Tool\\Sub", "Tool\\Sub"},
      {"[Preference]\r\nDefaultDirectory=D:\\Apps\r\n", kNone, "D:\\Apps", ""},
      {"[Preference]\r\nDefaultDirectory=\\Apps\r\n", kNone, "\\Apps", ""},
      {"[Preference]\r\nDefaultDirectory=x%Temp%\r\n", kNone, "x%Temp%", "x%Temp%"},
      {"[Preference]\r\nDefaultDirectory=%Temp\r\n", kNone, "%Temp", "%Temp"},
      {"[Preference]\r\nDefaultDirectory=\r\n", kNone, "", ""},
      // A join past the platform's path limit leaves no destination at all.
      {"[Preference]\r\nDefaultDirectory=%Program Files%\\" + long_part + "\r\n", kNone, "", "\\" + long_part},
  };
  // kNone's empty entry is never read. The temp base carries a trailing backslash, which Join
  // strips again.
  const std::string bases[] = {"", ShellFolder(CSIDL_DESKTOPDIRECTORY), ShellFolder(CSIDL_PROGRAM_FILES),
                               temp_.path() + "\\", ExecutableFolder()};
  // %CurrentDirectory% means the executable's folder, not this one.
  ScopedCurrentDirectory current(folder_.path());
  for (const auto& c : cases) {
    ASSERT_EQ(Load(c.cfg), kOk) << c.cfg;
    const std::string& base = bases[c.base];
    // For "%temp%Tool" the base is temp_ and the part is Tool, so the expected value is Join(temp_
    // path, "Tool"), with the separator the value lacked. The suffix stays "Tool", as written
    // after the token. Tokens match in any case, but only at the very start and only when closed.
    // Absolute values such as D:\Apps give an empty suffix.
    const std::string expected = c.base == kNone ? c.part : c.part.empty() ? base : Join(base, c.part);
    EXPECT_EQ(settings_->Destination, expected) << c.cfg;
    EXPECT_EQ(settings_->DestinationSuffix, c.suffix) << c.cfg;
  }
}

TEST_F(SettingsTest, PreferenceValuesBySectionKeyAndPackage) {
  // Section and key names match in any case, but [Preferences] is not [Preference]. Spaces around
  // '=' and at the end of the value are trimmed, so "TITLEFORMAT = Seen %s " gives "Seen %s".
  // AutoOpenFile is kept as written only when it names a package entry, ignoring case.
  const struct {
    std::string cfg;
    TextField field;
    std::string expected;
  } cases[] = {
      {"[Other]\r\nTitleFormat=Wrong\r\n", &SetupSettings::WindowTitle, kDefaultTitle},
      {"[Preferences]\r\nTitleFormat=Wrong\r\n", &SetupSettings::WindowTitle, kDefaultTitle},
      {"[preference]\r\ntitleformat=Seen\r\n", &SetupSettings::WindowTitle, "Seen"},
      {"[PREFERENCE]\r\nTITLEFORMAT = Seen %s \r\n", &SetupSettings::WindowTitle, "Seen %s"},
      {"[Preference]\r\nTitleFormat=\r\n", &SetupSettings::WindowTitle, ""},
      {"[Preference]\r\nTitleFormat=ソフト表示の予定 Ver.1\r\n", &SetupSettings::WindowTitle,
       "ソフト表示の予定 Ver.1"},
      {"[Preference]\r\nAutoOpenFile=DOCS\\Readme.TXT\r\n", &SetupSettings::AutoOpenFile, "DOCS\\Readme.TXT"},
      {"[Preference]\r\nAutoOpenFile=ソフト\\表示.exe\r\n", &SetupSettings::AutoOpenFile, "ソフト\\表示.exe"},
      {"[Preference]\r\nAutoOpenFile=docs\\missing.txt\r\n", &SetupSettings::AutoOpenFile, ""},
      {"[Preference]\r\nAutoOpenFile=\r\n", &SetupSettings::AutoOpenFile, ""},
      {"[Preference]\r\nUninstallName=ソフト表示\r\n", &SetupSettings::UninstallName, "ソフト表示"},
      {"[Preference]\r\nRemoveRegKey=HKCU,Software\\Zt\r\n", &SetupSettings::RemoveRegKey, "HKCU,Software\\Zt"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Load(c.cfg), kOk) << c.cfg;
    // The field decays to a char pointer and is compared as a string with expected.
    EXPECT_EQ(settings_.get()->*c.field, c.expected) << c.cfg;
  }
}

TEST_F(SettingsTest, OverlongJapaneseValueKeepsWholeCharacters) {
  std::string value;
  // Each character takes two bytes, as the arithmetic below assumes, so value is 6000 bytes, far
  // beyond the field.
  for (int i = 0; i < 3000; ++i) value += "表";
  for (const std::string& lead : {std::string(), std::string("x")}) {
    ASSERT_EQ(Load("[Preference]\r\nTitleFormat=" + lead + value + "\r\n"), kOk);
    // 2047 characters fit in 4095 bytes after "x", only 2047 in 4094 without.
    const std::string expected = lead + value.substr(0, 2 * 2047);
    EXPECT_EQ(settings_->WindowTitle, expected) << lead;
  }
}

// The script is always one file in the destination folder: a value that
// would put it anywhere else gets the default name.
TEST_F(SettingsTest, InfoFileNameIsAlwaysOneFileEndingInInf) {
  const std::string long_name(300, 'n');
  // The extension is replaced only after the last dot, so "a.inf.txt" gives "a.inf.inf"; "my.app
  // v2" gets .inf appended. An empty value gives ".inf". The last case keeps kTextCapacity - 5
  // 'n's, and adding 4 for ".inf" fills kTextCapacity - 1 bytes, the whole field before its
  // terminator.
  const struct {
    std::string cfg;
    std::string expected;
  } cases[] = {
      {"[Preference]\r\nUninstallName=Tool\r\n", "install.inf"},
      {"[Preference]\r\nInfoFileName=uninst\r\n", "uninst.inf"},
      {"[Preference]\r\nInfoFileName=setup.txt\r\n", "setup.inf"},
      {"[Preference]\r\nInfoFileName=SETUP.INF\r\n", "SETUP.INF"},
      {"[Preference]\r\nInfoFileName=\r\n", ".inf"},
      {"[Preference]\r\nInfoFileName=a.inf.txt\r\n", "a.inf.inf"},
      {"[Preference]\r\nInfoFileName=my.app v2\r\n", "my.app v2.inf"},
      {"[Preference]\r\nInfoFileName=sub.d\\name\r\n", "install.inf"},
      {"[Preference]\r\nInfoFileName=..\\tool.inf\r\n", "install.inf"},
      {"[Preference]\r\nInfoFileName=C:\\windows\\inf\\x.inf\r\n", "install.inf"},
      {"[Preference]\r\nInfoFileName=\\\\server\\share\\x.inf\r\n", "install.inf"},
      {"[Preference]\r\nInfoFileName=x.inf:stream\r\n", "x.inf"},  // the extension forced first
      {"[Preference]\r\nInfoFileName=CON\r\n", "install.inf"},
      {"[Preference]\r\nInfoFileName=ソ.inf\r\n", "ソ.inf"},  // its second byte is '\', no folder
      {"[Preference]\r\nInfoFileName=a.表\r\n", "a.inf"},
      // Past the platform's path limit, and past the field.
      {"[Preference]\r\nInfoFileName=" + long_name + ".txt\r\n", long_name + ".inf"},
      {"[Preference]\r\nInfoFileName=" + std::string(5000, 'n') + "\r\n",
       std::string(kTextCapacity - 5, 'n') + ".inf"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Load(c.cfg), kOk) << c.cfg;
    EXPECT_EQ(settings_->InfoFileName, c.expected) << c.cfg;
  }
}

TEST_F(SettingsTest, ShortcutSectionsAreReadInOrder) {
  // Sections are numbered from 0 and matched in any case, and keys too. FileName is kept as
  // written. Keys that are missing give empty strings.
  ASSERT_EQ(Load("[ShortCut0]\r\n"
                 "FileName=APP.EXE\r\n"
                 "Title=ソフト表示\r\n"
                 "CreatePath=Tools\\予定\r\n"
                 "Argments=/a \"b c\"\r\n"
                 "[shortcut1]\r\n"
                 "filename=ソフト\\表示.exe\r\n"),
            kOk);
  // Exactly two: the stale shortcut must be gone and no further section exists.
  ASSERT_EQ(settings_->Shortcuts.size(), 2u);
  const ShortcutSpec& first = settings_->Shortcuts[0];
  EXPECT_STREQ(first.FileName.c_str(), "APP.EXE");
  EXPECT_STREQ(first.Title.c_str(), "ソフト表示");
  EXPECT_STREQ(first.CreatePath.c_str(), "Tools\\予定");
  EXPECT_STREQ(first.Argments.c_str(), "/a \"b c\"");
  const ShortcutSpec& second = settings_->Shortcuts[1];
  EXPECT_STREQ(second.FileName.c_str(), "ソフト\\表示.exe");
  EXPECT_STREQ(second.Title.c_str(), "");
  EXPECT_STREQ(second.CreatePath.c_str(), "");
  EXPECT_STREQ(second.Argments.c_str(), "");
}

TEST_F(SettingsTest, ShortcutListEndsAtTheFirstBrokenSection) {
  std::string many;
  std::vector<std::string> many_names;
  for (int n = 0; n < 20; ++n) {
    many += "[ShortCut" + std::to_string(n) + "]\r\nFileName=app.exe\r\nTitle=T" + std::to_string(n) + "\r\n";
    many_names.push_back("app.exe");
  }
  // A gap (0 then 2), a leading zero (01 is not 1), an empty FileName, or a FileName that is
  // missing or not in the package ends the list. The sections before it stay and every later one
  // is ignored, even a valid one.
  const struct {
    const char* what;
    std::string cfg;
    std::vector<std::string> file_names;
  } cases[] = {
      {"gap", "[ShortCut0]\r\nFileName=app.exe\r\n[ShortCut2]\r\nFileName=app.exe\r\n", {"app.exe"}},
      {"first not in package",
       "[ShortCut0]\r\nFileName=docs\\missing.txt\r\n[ShortCut1]\r\nFileName=app.exe\r\n",
       {}},
      {"empty file name",
       "[ShortCut0]\r\nFileName=app.exe\r\n[ShortCut1]\r\nFileName=\r\nTitle=t\r\n"
       "[ShortCut2]\r\nFileName=app.exe\r\n",
       {"app.exe"}},
      {"file name only elsewhere", "[ShortCut0]\r\nTitle=t\r\n[Preference]\r\nFileName=app.exe\r\n", {}},
      {"leading zero", "[ShortCut0]\r\nFileName=app.exe\r\n[ShortCut01]\r\nFileName=app.exe\r\n", {"app.exe"}},
      {"twenty", many, many_names},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Load(c.cfg), kOk) << c.what;
    EXPECT_EQ(ShortcutFileNames(), c.file_names) << c.what;
  }
  // The list kept its items whole while it grew.
  ASSERT_EQ(settings_->Shortcuts.size(), 20u);
  for (int n = 0; n < 20; ++n) EXPECT_EQ(settings_->Shortcuts[n].Title.c_str(), "T" + std::to_string(n));
}

// A group or title that would put the link outside the Programs folder
// (Startup included) drops that shortcut; the others stay.
TEST_F(SettingsTest, ShortcutsThatWouldLeaveTheProgramsFolderAreNotOffered) {
  // Each row becomes [ShortCutN] with a valid FileName. Unlike a broken FileName, a rejected path
  // drops only its own shortcut, so T7 is still read after T1 to T6 are dropped.
  const char* const sections[][2] = {
      {"CreatePath=Company\\Product", "Title=T0"},
      {"CreatePath=..\\Startup", "Title=T1"},
      {"CreatePath=", "Title=..\\..\\T2"},
      {"CreatePath=C:\\Users\\Public", "Title=T3"},
      {"CreatePath=", "Title=\\T4"},
      {"CreatePath=G\\..\\..", "Title=T5"},
      {"CreatePath=CON", "Title=T6"},
      {"CreatePath=", "Title=Sub\\T7"},
  };
  std::string cfg;
  for (size_t n = 0; n < sizeof sections / sizeof sections[0]; ++n) {
    cfg += "[ShortCut" + std::to_string(n) + "]\r\nFileName=app.exe\r\n" + sections[n][0] + "\r\n" +
           sections[n][1] + "\r\n";
  }
  ASSERT_EQ(Load(cfg), kOk);
  std::vector<std::string> titles;
  for (const ShortcutSpec& shortcut : settings_->Shortcuts) titles.push_back(shortcut.Title.c_str());
  EXPECT_EQ(titles, (std::vector<std::string>{"T0", "Sub\\T7"}));
}

TEST_F(SettingsTest, OverlongValuesStayInsideTheirFields) {
  const std::string a(5000, 'a');
  ASSERT_EQ(Load("[Preference]\r\n"
                 "DefaultDirectory=" + a + "\r\n"
                 "TitleFormat=" + a + "\r\n"
                 "AutoOpenFile=" + a + "\r\n"
                 "InfoFileName=" + a + "\r\n"
                 "UninstallName=" + a + "\r\n"
                 "RemoveRegKey=" + a + "\r\n"
                 "[ShortCut0]\r\n"
                 "FileName=app.exe\r\n"
                 "Title=" + a + "\r\n"
                 "CreatePath=" + a + "\r\n"
                 "Argments=" + a + "\r\n"),
            kOk);
  // Every kept text is cut to kTextCapacity - 1 bytes. DefaultDirectory has no token, so both
  // Destination and DestinationSuffix hold the cut value. AutoOpenFile is empty because no package
  // entry has that name, and the shortcut survives because its FileName is valid.
  const std::string cut(kTextCapacity - 1, 'a');
  EXPECT_EQ(settings_->Destination, cut);
  EXPECT_EQ(settings_->DestinationSuffix, cut);
  EXPECT_EQ(settings_->WindowTitle, cut);
  EXPECT_STREQ(settings_->AutoOpenFile, "");
  EXPECT_EQ(settings_->InfoFileName, std::string(kTextCapacity - 5, 'a') + ".inf");
  EXPECT_EQ(settings_->UninstallName, cut);
  EXPECT_EQ(settings_->RemoveRegKey, cut);
  ASSERT_EQ(settings_->Shortcuts.size(), 1u);
  EXPECT_EQ(settings_->Shortcuts[0].Title.c_str(), cut);
  EXPECT_EQ(settings_->Shortcuts[0].CreatePath.c_str(), cut);
  EXPECT_EQ(settings_->Shortcuts[0].Argments.c_str(), cut);
}

TEST_F(SettingsTest, TemporaryFolderWhereNoFileCanBeMade) {
  // The inner variables override the fixture's ones and are destroyed first, which restores the
  // fixture's values before temp_ goes.
  const std::string missing = temp_ / "missing";
  ScopedVariable tmp("TMP", missing);
  ScopedVariable temp("TEMP", missing);
  // The settings file cannot be copied out, so the load fails, and the loader must not create the
  // missing folder.
  EXPECT_EQ(Load("[Preference]\r\nTitleFormat=Tool\r\n"), kFailed);
  EXPECT_FALSE(test::Exists(missing));
  // Without a settings file no copy is needed.
  EXPECT_EQ(LoadWithoutSettingsFile(), kOk);
  EXPECT_STREQ(settings_->WindowTitle, kDefaultTitle);
}

TEST_F(SettingsTest, ResolveSpecialFolderGivesFileSystemFoldersOnly) {
  const struct {
    int csidl;
    bool found;
  } cases[] = {
      {CSIDL_DESKTOPDIRECTORY, true},
      {CSIDL_PROGRAM_FILES, true},
      {CSIDL_PROGRAMS, true},
      {CSIDL_DRIVES, false},  // a folder without a file-system path
      {0x7F, false},          // no such folder
  };
  for (const auto& c : cases) {
    char buffer[kTextCapacity];
    // 'Q' everywhere and no terminator, so a success must write the shell's path and a failure
    // must write an empty, terminated string.
    memset(buffer, 'Q', sizeof buffer);
    EXPECT_EQ(ResolveSpecialFolder(nullptr, c.csidl, buffer), c.found) << c.csidl;
    EXPECT_EQ(buffer, c.found ? ShellFolder(c.csidl) : "") << c.csidl;
  }
}

}  // namespace
}  // namespace zt
