// Where an install writes, as far as the package decides it: settings
// values that name places below a folder, and the length of the paths the
// entries get below the destination.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "fixture.h"
#include "ztpack_run.h"

namespace ztpack {
namespace {

// A source folder with the program the shortcuts point at, and a stub.
void MakeSource(const TempDir& d) {
  mkdir((d / "src").c_str(), 0777);
  WriteFile(d / "src/app.exe", "MZ");
  WriteFile(d / "stub.exe", fixture::kStub);
}

Result BuildWith(const TempDir& d, const std::string& settings, const std::vector<std::string>& extra = {}) {
  WriteFile(d / "cfg", settings);
  unlink((d / "setup.exe").c_str());
  std::vector<std::string> args = {"build", d / "src", "-o", d / "setup.exe", "--stub", d / "stub.exe", "--config",
                                   d / "cfg"};
  args.insert(args.end(), extra.begin(), extra.end());
  return Ztpack(args);
}

// The installer ignores a script name and drops a shortcut that would leave
// their folders; such values fail the build without --strict.
TEST(SettingsPlaces, ValuesThatLeaveTheirFoldersFailTheBuild) {
  const auto script = [](const std::string& line) { return "[Preference]\nUninstallName=App\n" + line + "\n"; };
  const auto shortcut = [](const std::string& line, const std::string& title = "Title=App") {
    return "[ShortCut0]\nFileName=app.exe\n" + line + "\n" + title + "\n";
  };
  const struct {
    const char* what;
    std::string settings;  // the value in question on line 3
    const char* severity;  // "error", "warning", or nullptr for a clean build
    const char* message;   // after "CFG:3: "
  } cases[] = {
      {"script in a parent folder", script("InfoFileName=..\\evil.inf"), "error",
       "InfoFileName '..\\evil.inf' is not a single file name; the installer ignores it and writes 'install.inf'"},
      {"script in a subfolder", script("InfoFileName=sub/x.inf"), "error",
       "InfoFileName 'sub/x.inf' is not a single file name"},
      {"script on a drive, judged as the installer names it", script("InfoFileName=C:x"), "error",
       "InfoFileName 'C:x' (as 'C:x.inf'): it contains ':' (a drive or a stream); the installer ignores it"},
      {"script named as a device", script("InfoFileName=CONIN$"), "error",
       "InfoFileName 'CONIN$' (as 'CONIN$.inf'): a component is a Windows device name"},
      {"script with a reserved character", script("InfoFileName=a?b.inf"), "error",
       "InfoFileName 'a?b.inf': it contains a control character or one of"},
      {"a trailing dot goes with the extension the installer forces", script("InfoFileName=x."), "warning",
       "InfoFileName 'x.' does not end in .inf: the installer writes 'x.inf'"},
      {"plain script name", script("InfoFileName=setup.inf"), nullptr, ""},
      {"group above the Programs folder", shortcut("CreatePath=..\\..\\Startup"), "error",
       "[ShortCut0] CreatePath '..\\..\\Startup': it has a component of only dots and blanks, such as '..'; the "
       "installer drops this shortcut"},
      {"group on a drive", shortcut("CreatePath=C:\\Evil"), "error", "[ShortCut0] CreatePath 'C:\\Evil': it contains ':'"},
      {"absolute group", shortcut("CreatePath=\\Evil"), "error", "[ShortCut0] CreatePath '\\Evil': it is an absolute name"},
      {"group with a trailing dot", shortcut("CreatePath=Company\\Group."), "error",
       "[ShortCut0] CreatePath 'Company\\Group.': a component ends with a dot or a blank"},
      {"group in folders", shortcut("CreatePath=Company\\Product"), nullptr, ""},
      {"title above the group", shortcut("Title=..\\..\\Desktop\\App", ""), "error",
       "[ShortCut0] Title '..\\..\\Desktop\\App': it has a component of only dots"},
      {"title named as a device", shortcut("Title=CONOUT$", ""), "error",
       "[ShortCut0] Title 'CONOUT$': a component is a Windows device name; the installer drops this shortcut"},
      {"title with a reserved character", shortcut("Title=App|Tool", ""), "error",
       "[ShortCut0] Title 'App|Tool': it contains a control character or one of"},
      {"title in a subfolder of the group", shortcut("Title=Sub\\Second", ""), nullptr, ""},
      {"title beyond ASCII", shortcut("Title=ソフト ＡＢ", ""), nullptr, ""},
  };
  TempDir d;
  MakeSource(d);
  for (const auto& c : cases) {
    const Result r = BuildWith(d, c.settings);
    const bool fails = c.severity && std::string(c.severity) == "error";
    EXPECT_EQ(r.status, fails ? 1 : 0) << c.what << "\n" << Describe(r);
    EXPECT_EQ(Exists(d / "setup.exe"), !fails) << c.what;
    if (c.severity) {
      const std::string expected = std::string(c.severity) + ": " + d / "cfg:3: " + c.message;
      EXPECT_NE(r.err.find(expected), std::string::npos) << c.what << "\n" << r.err;
    } else {
      EXPECT_EQ(r.err.find(d / "cfg"), std::string::npos) << c.what << "\n" << r.err;
    }
  }
}

// An entry name that fits Windows' 259 bytes alone but not below the
// destination: a warning that names the entry and the folder assumed, at
// one byte over and not at the limit.
TEST(TargetLength, WarnsWhenAnEntryWouldNotFitBelowTheTypicalDestination) {
  const struct {
    const char* default_directory;  // nullptr: no settings file
    const char* destination;        // as the warning shows it
    size_t length;                  // its code page 932 bytes, <user> as 20
  } cases[] = {
      {nullptr, "C:\\Users\\<user>\\Desktop", 37},
      {"%Program Files%\\ZT Sample", "C:\\Program Files (x86)\\ZT Sample", 32},
      {"%program files%", "C:\\Program Files (x86)", 22},
      {"%Program Files%\\\\ソフト\\", "C:\\Program Files (x86)\\ソフト", 29},
      {"%Temp%\\Setup", "C:\\Users\\<user>\\AppData\\Local\\Temp\\Setup", 54},
      {"%CurrentDirectory%", "C:\\Users\\<user>\\Downloads", 39},
      {"Tools\\App", "C:\\Users\\<user>\\Downloads\\Tools\\App", 49},
      {"%ProgramFiles%\\App", "C:\\Users\\<user>\\Downloads\\%ProgramFiles%\\App", 58},
      {"D:\\Apps\\Tool\\", "D:\\Apps\\Tool", 12},
  };
  for (const auto& c : cases) {
    TempDir d;
    MakeSource(d);
    if (c.default_directory) {
      WriteFile(d / "src/ZTInstaller.cfg", std::string("[Preference]\nDefaultDirectory=") + c.default_directory + "\n");
    }
    // destination + '\' + name is exactly 259 bytes; then one byte more.
    const std::string folder = std::string(100, 'd');
    const std::string file = std::string(259 - c.length - 1 - folder.size() - 1, 'f');
    mkdir((d / ("src/" + folder)).c_str(), 0777);
    WriteFile(d / ("src/" + folder + "/" + file), "x");
    const Result fits = Ztpack({"build", d / "src", "-o", d / "setup.exe", "--stub", d / "stub.exe"});
    EXPECT_EQ(fits.status, 0) << c.destination << "\n" << Describe(fits);
    EXPECT_EQ(fits.err.find("would need a path"), std::string::npos) << c.destination << "\n" << fits.err;

    const std::string entry = folder + "\\" + file + "x";
    WriteFile(d / ("src/" + folder + "/" + file + "x"), "x");
    const Result over = Ztpack({"build", d / "src", "-o", d / "setup.exe", "--stub", d / "stub.exe"});
    EXPECT_EQ(over.status, 0) << c.destination << "\n" << Describe(over);
    EXPECT_NE(over.err.find("warning: " + d / ("src/" + folder + "/" + file + "x") + ": entry '" + entry +
                            "' would need a path of 260 bytes below " + c.destination + ", where DefaultDirectory"),
              std::string::npos)
        << c.destination << "\n" << over.err;
    const Result strict = Ztpack({"build", d / "src", "-o", d / "strict.exe", "--stub", d / "stub.exe", "--strict"});
    EXPECT_EQ(strict.status, 1) << c.destination << "\n" << Describe(strict);
    EXPECT_NE(strict.err.find("error: " + d / ("src/" + folder + "/" + file + "x") + ": entry"), std::string::npos)
        << c.destination << "\n" << strict.err;
  }
}

}  // namespace
}  // namespace ztpack
