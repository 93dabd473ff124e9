// The settings checks: each thing the installer would silently drop or
// misread gives one warning on the right line, and a sound file gives none.
#include "ztpack/settings_check.h"

#include <gtest/gtest.h>

#include <set>

#include "fixture.h"
#include "ztpack/text.h"

namespace ztpack {
namespace {

// One warning a case expects: the line it must name and a piece of its message, matched with find,
// so the part need not be the whole text.
struct Expected {
  int line;
  const char* part;
};

// The settings are UTF-8 text; nullptr stands for the overlong-value text that the loop builds.
// The expected warnings are listed in the order CheckSettings must return them, which in the cases
// with two is by line.
struct Case {
  const char* what;
  const char* settings;
  std::vector<Expected> warnings;
};

// Decodes the UTF-8 settings and checks them against a fixed set of packaged names. A failed
// decode is only recorded, because an ASSERT cannot return from a function that yields a value, so
// the check still runs on whatever text holds.
std::vector<SettingsProblem> Check(const std::string& utf8) {
  // The lookup compares FoldCase(name) with these entries as written, so they are kept in lower
  // case. That is why 'ztinstaller.CFG' and 'BIN\APP.EXE' in the tests below count as packaged.
  const std::set<std::u32string> packaged = {U"ztinstaller.cfg", U"bin\\app.exe", U"readme.txt", U"docs\\説明.txt",
                                              U"docs\\readme.txt"};
  std::u32string text;
  EXPECT_TRUE(DecodeUtf8(utf8, &text));
  return CheckSettings(text, [&](const std::u32string& name) { return packaged.count(FoldCase(name)) != 0; });
}

// The fixture's settings must produce nothing at all; each problem found becomes its own failure,
// with its line, so all of them show at once.
TEST(CheckSettings, TheBundledFixtureIsClean) {
  for (const SettingsProblem& w : Check(fixture::kSettings)) ADD_FAILURE() << w.line << ": " << w.message;
}

TEST(CheckSettings, WarnsAboutWhatTheInstallerDropsOrMisreads) {
  // Some cases pin less obvious rules. An empty FileName cuts the shortcut list like an unpackaged
  // one. '[preference]' repeats '[Preference]' because letter case of names does not count. A
  // section line without ']' opens no section, so the key after it is also 'before any [section]'.
  const Case cases[] = {
      {"shortcut target not packaged ends the list and hides later sections",
       "[ShortCut0]\nFileName=bin\\app.exe\nTitle=A\n[ShortCut1]\nFileName=tool.exe\nTitle=T\n"
       "[ShortCut2]\nFileName=readme.txt\nTitle=R\n",
       {{5, "[ShortCut1] FileName 'tool.exe' is not packaged: the installer ends its shortcut list here; "
            "[ShortCut2] is never read"}}},
      {"first shortcut broken: no shortcuts at all",
       "[ShortCut0]\nFileName=\nTitle=A\n[ShortCut1]\nFileName=readme.txt\nTitle=R\n",
       {{2, "[ShortCut0] has no FileName: the installer ends its shortcut list here; [ShortCut1] is never read"}}},
      {"forward slashes are not folder separators for the installer",
       "[ShortCut0]\nFileName=docs/説明.txt\nTitle=A\n",
       {{2, "names use '\\' between folders: 'docs\\説明.txt' is packaged"}}},
      {"gap in the numbering",
       "[ShortCut0]\nFileName=readme.txt\nTitle=R\n[ShortCut2]\nFileName=bin\\app.exe\nTitle=A\n",
       {{4, "there is no [ShortCut1]: the installer ends its shortcut list there; [ShortCut2] is never read"}}},
      {"numbering must start at 0", "[ShortCut1]\nFileName=readme.txt\nTitle=R\n",
       {{1, "there is no [ShortCut0]"}}},
      {"leading zeros are another section name", "[ShortCut01]\nFileName=readme.txt\nTitle=R\n",
       {{1, "unknown section [ShortCut01]: the installer never reads it; did you mean [ShortCut1]? (section numbers "
            "have no leading zeros)"}}},
      {"shortcut without a title", "[ShortCut0]\nFileName=readme.txt\n", {{1, "has no Title"}}},
      {"AutoOpenFile not packaged", "[Preference]\nAutoOpenFile=setup.txt\n",
       {{2, "AutoOpenFile 'setup.txt' is not packaged: the installer drops it"}}},
      {"AutoOpenFile is the settings file", "[Preference]\nAutoOpenFile=ztinstaller.CFG\n",
       {{2, "names the settings file, which the installer never installs"}}},
      {"Arguments for Argments", "[ShortCut0]\nFileName=readme.txt\nTitle=R\nArguments=-x\n",
       {{4, "unknown key 'Arguments' in [ShortCut0]: the installer never reads it; it reads 'Argments'"}}},
      {"misspelled section", "[Preferences]\nTitleFormat=x\n",
       {{1, "unknown section [Preferences]: the installer never reads it; did you mean [Preference]?"}}},
      {"misspelled key", "[Preference]\nDefaultDirectry=%Temp%\n",
       {{2, "unknown key 'DefaultDirectry' in [Preference]: the installer never reads it; it reads "
            "'DefaultDirectory'"}}},
      {"key of the other section", "[Preference]\nFileName=readme.txt\n",
       {{2, "FileName belongs in a [ShortCutN] section"}}},
      {"blanks inside the brackets", "[ Preference ]\nTitleFormat=x\n",
       {{1, "blanks inside the brackets are part of the name"}}},
      {"repeated section and key", "[Preference]\nTitleFormat=a\nTitleFormat=b\n[preference]\nUninstallName=x\n",
       {{3, "TitleFormat in [Preference] appears again (first at line 2)"},
        {4, "[preference] appears again (first at line 1): the installer reads only the first"}}},
      {"keys before any section", "TitleFormat=x\n[Preference]\n", {{1, "before any [section]"}}},
      {"line without '='", "[Preference]\nTitleFormat\n", {{2, "has no '=': the installer reads its default"}}},
      {"section line without ']'", "[Preference\nTitleFormat=x\n", {{1, "has no closing ']'"}, {2, "before any [section]"}}},
      {"InfoFileName extension replaced", "[Preference]\nInfoFileName=setup.txt\n",
       {{2, "InfoFileName 'setup.txt' does not end in .inf: the installer writes 'setup.inf'"}}},
      {"InfoFileName extension appended, dot before a blank is no extension",
       "[Preference]\nInfoFileName=my.app uninst\n", {{2, "writes 'my.app uninst.inf'"}}},
      {"unknown folder token", "[Preference]\nDefaultDirectory=%ProgramFiles%\\Tool\n",
       {{2, "unknown folder token '%ProgramFiles%': the installer takes the whole value as a folder name; known "
            "tokens are %DeskTop%, %Program Files%, %Temp% and %CurrentDirectory%; did you mean %Program Files%?"}}},
      {"token not at the start", "[Preference]\nDefaultDirectory=Tools\\%Temp%\n",
       {{2, "tokens count only at the very start"}}},
      {"overlong value", nullptr, {{2, "is 5000 bytes long: the installer cuts it to 4095"}}},
      {"the uninstall entry's keys are known; DisplayIcon names an installed file",
       "[Preference]\nDisplayVersion=1.2.3.4\nPublisher=ゼット工房\nDisplayIcon=bin\\tool.exe\nDisplayIcon=x\n",
       {{4, "DisplayIcon 'bin\\tool.exe' is not packaged: the list of programs would show no icon for it"},
        {5, "DisplayIcon in [Preference] appears again"}}},
      {"misspelled version key", "[Preference]\nDisplayVersoin=1.0\n",
       {{2, "unknown key 'DisplayVersoin' in [Preference]: the installer never reads it; it reads 'DisplayVersion'"}}},
  };
  for (const Case& c : cases) {
    const std::string settings = c.settings ? c.settings : "[Preference]\nTitleFormat=" + std::string(5000, 'x') + "\n";
    const std::vector<SettingsProblem> got = Check(settings);
    // Every warning of the case goes into each failure message, so a mismatch shows the whole list
    // and not just the one entry that differed.
    std::string all;
    for (const SettingsProblem& w : got) all += "\n  " + std::to_string(w.line) + ": " + w.message;
    // The count is checked apart, and the loop compares only as many entries as both lists have. A
    // missing or extra warning is still reported without indexing past either end.
    EXPECT_EQ(got.size(), c.warnings.size()) << c.what << all;
    for (size_t i = 0; i < std::min(got.size(), c.warnings.size()); ++i) {
      EXPECT_EQ(got[i].line, c.warnings[i].line) << c.what << all;
      EXPECT_NE(got[i].message.find(c.warnings[i].part), std::string::npos) << c.what << all;
    }
  }
}

// The version resource's fixed part holds four 16-bit numbers; anything
// else stops the build, named by its line.
TEST(CheckSettings, DisplayVersionMustFitTheFixedVersion) {
  for (const char* bad : {"1.2.3.4.5", "1.x", "65536", "1..2", "1.", ".1", "v1.2", "1,2", "1.2-beta", "１.２"}) {
    const std::vector<SettingsProblem> got = Check("[Preference]\nUninstallName=A\nDisplayVersion=" + std::string(bad) + "\n");
    // ASSERT, so got[0] is never read when the check returned nothing.
    ASSERT_EQ(got.size(), 1u) << bad;
    EXPECT_TRUE(got[0].is_error) << bad;
    EXPECT_EQ(got[0].line, 3) << bad;
    EXPECT_NE(got[0].message.find("DisplayVersion '" + std::string(bad) + "' is not a version number"), std::string::npos)
        << got[0].message;
  }
  // Good values have one to four parts, each at most 65535. Leading zeros are allowed ('00001'),
  // and blanks and quotes around the value are dropped. None of these has an UninstallName, and
  // still none may warn.
  for (const char* good : {"1", "1.2", "1.2.3", "65535.0.65535.00001", " 2.0 ", "\"3.1\""}) {
    for (const SettingsProblem& w : Check("[Preference]\nDisplayVersion=" + std::string(good) + "\n")) {
      ADD_FAILURE() << good << ": " << w.line << ": " << w.message;
    }
  }
}

// Only 1 turns the command line on; an unattended install without an
// uninstall entry could not be removed.
TEST(CheckSettings, CommandLineIsZeroOrOneAndWantsAnUninstallEntry) {
  // problem says whether exactly one problem is expected or none. is_error tells an error, which
  // stops the build, from a warning. part is a piece of its message.
  const struct {
    const char* settings;
    bool problem;
    bool is_error;
    const char* part;
  } cases[] = {
      {"[Preference]\nUninstallName=A\nCommandLine=1\n", false, false, ""},
      {"[Preference]\nCommandLine=0\n", false, false, ""},
      {"[Preference]\nUninstallName=A\nCommandLine=\"1\"\n", false, false, ""},
      {"[Preference]\nCommandLine=1\n", true, false, "CommandLine=1 without an UninstallName"},
      {"[Preference]\nUninstallName=\nCommandLine=1\n", true, false, "CommandLine=1 without an UninstallName"},
      {"[Preference]\nUninstallName=A\nCommandLine=yes\n", true, true, "CommandLine 'yes' must be 0 or 1"},
      {"[Preference]\nUninstallName=A\nCommandLine=\n", true, true, "CommandLine '' must be 0 or 1"},
      {"[Preference]\nUninstallName=A\nCommandLine=2\n", true, true, "CommandLine '2' must be 0 or 1"},
  };
  for (const auto& c : cases) {
    const std::vector<SettingsProblem> got = Check(c.settings);
    // The first message is shown on failure so that an unexpected problem is named.
    ASSERT_EQ(got.size(), c.problem ? 1u : 0u) << c.settings << (got.empty() ? "" : got[0].message);
    if (!c.problem) continue;
    EXPECT_EQ(got[0].is_error, c.is_error) << c.settings;
    EXPECT_NE(got[0].message.find(c.part), std::string::npos) << got[0].message;
  }
}

TEST(CheckSettings, ReadsLikeTheProfileReader) {
  // Quotes around a whole value go, letter case of names does not count,
  // and only the first of repeated sections and keys is read.
  const char* settings =
      "; comment\n"
      "[preference]\n"
      "  autoopenfile =  \"Readme.TXT\"  \n"
      "InfoFileName='x.INF'\n"
      "[SHORTCUT0]\n"
      "filename=BIN\\APP.EXE\n"
      "title=App\n"
      "ARGMENTS=-x\n";
  // Every line above must read clean. ';' starts a comment, section and key names match in any
  // letter case, and blanks around key and value go. Single quotes go as well: with them kept,
  // 'x.INF'' would not end in .inf and InfoFileName would warn. 'Readme.TXT' folds to a packaged
  // name.
  for (const SettingsProblem& w : Check(settings)) ADD_FAILURE() << w.line << ": " << w.message;
}

}  // namespace
}  // namespace ztpack
