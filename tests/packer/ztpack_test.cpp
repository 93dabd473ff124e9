// ztpack as its users run it: a real process on real files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "fixture.h"
#include "package/portable/crc32.h"
#include "package/portable/package_format.h"
#include "package/portable/package_verify.h"
#include "package/portable/package_writer.h"
#include "ztpack/filetime.h"
#include "ztpack_run.h"

namespace ztpack {
namespace {

// The FILETIME ticks go through UnixFromFileTime, and both access and modification time are set; a
// failing ASSERT_EQ here returns from SetTime only, not from the calling test.
void SetTime(const std::string& path, uint64_t ticks) {
  int64_t seconds;
  uint32_t nanoseconds;
  UnixFromFileTime(ticks, &seconds, &nanoseconds);
  const struct timespec times[2] = {{seconds, long(nanoseconds)}, {seconds, long(nanoseconds)}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// The shared fixture on disk: the source tree in root/src, the attributes
// file and the stub beside it. Files are made in the given order.
void MakeFixture(const TempDir& root, bool reversed = false) {
  // Pointers are collected so that the order can be reversed without copying the fixture.
  std::vector<const fixture::File*> files;
  for (const fixture::File& f : fixture::kFiles) files.push_back(&f);
  if (reversed) std::reverse(files.begin(), files.end());
  for (const fixture::File* f : files) {
    const std::string path = root / ("src/" + std::string(f->name));
    // Each file's folder is made first; mkdir -p accepts folders already made for earlier files.
    system(("mkdir -p \"$(dirname '" + path + "')\"").c_str());
    WriteFile(path, std::string(f->contents, f->size));
    // Made read-only only after the write, which needs write permission.
    if (f->read_only) chmod(path.c_str(), 0444);
    // The time is set last, because writing the file would replace it.
    SetTime(path, f->last_write_time);
  }
  WriteFile(root / "attributes.txt", fixture::kAttributesFile);
  WriteFile(root / "stub.exe", fixture::kStub);
}

std::vector<std::string> BuildArgs(const TempDir& root, const std::string& output) {
  return {"build", root / "src", "-o", output, "--stub", root / "stub.exe", "--attributes", root / "attributes.txt"};
}

// The Extract and Verify tests read kGolden as well, so they rely on it matching a fresh build.
const std::string kGolden = std::string(ZT_GOLDEN_DIR) + "/roundtrip.exe";
const std::string kGoldenList = std::string(ZT_GOLDEN_DIR) + "/roundtrip.list";

// A zone away from UTC makes any local-time formatting show up as a mismatch with the golden
// listing; set in this process, it reaches every ztpack spawned later.
class Environment : public ::testing::Environment {
  // Listings must show UTC, whatever the zone.
  void SetUp() override { setenv("TZ", "Asia/Tokyo", 1); }
};
// Registered during static initialization, before any test runs; googletest takes ownership of the
// environment object.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

// The checked-in installer is what ztpack builds from the fixture; the
// Windows tests open it in the installer's Package and build it again with
// ztpack.exe. ZTPACK_UPDATE_GOLDEN=1 rewrites it after an intended change.
TEST(RoundTrip, BuildsTheGoldenInstallerAndListsIt) {
  TempDir root;
  MakeFixture(root);
  const Result build = Ztpack(BuildArgs(root, root / "setup.exe"));
  ASSERT_EQ(build.status, 0) << Describe(build);
  EXPECT_EQ(build.err, "") << "no warnings, no progress bar when stderr is no terminal";
  const Result list = Ztpack({"list", root / "setup.exe"});
  ASSERT_EQ(list.status, 0) << Describe(list);
  // With ZTPACK_UPDATE_GOLDEN set, the golden files are overwritten first, so the comparisons
  // below pass on the fresh output.
  if (getenv("ZTPACK_UPDATE_GOLDEN")) {
    WriteFile(kGolden, ReadFile(root / "setup.exe"));
    WriteFile(kGoldenList, list.out);
  }
  // EXPECT_TRUE rather than EXPECT_EQ keeps a mismatch from printing both whole installers.
  EXPECT_TRUE(ReadFile(root / "setup.exe") == ReadFile(kGolden))
      << "the package differs from " << kGolden << "; if intended, rerun with ZTPACK_UPDATE_GOLDEN=1";
  EXPECT_EQ(list.out, ReadFile(kGoldenList));
  EXPECT_EQ(Ztpack({"verify", root / "setup.exe"}).status, 0);
}

TEST(RoundTrip, SameInputsGiveTheSameBytesWhateverTheListingOrder) {
  TempDir a, b;
  MakeFixture(a);
  // b's files are created in reverse order, so a folder listing can yield them in a different
  // order from a's.
  MakeFixture(b, true);
  ASSERT_EQ(Ztpack(BuildArgs(a, a / "one.exe")).status, 0);
  ASSERT_EQ(Ztpack(BuildArgs(b, b / "two.exe")).status, 0);
  // A third build from a, under another output name, shows that repeat builds and the output's
  // name leave the bytes unchanged.
  ASSERT_EQ(Ztpack(BuildArgs(a, a / "three.exe")).status, 0);
  const std::string one = ReadFile(a / "one.exe");
  EXPECT_TRUE(one == ReadFile(b / "two.exe"));
  EXPECT_TRUE(one == ReadFile(a / "three.exe"));
}

TEST(RoundTrip, SourceDateEpochCapsTheStoredTimes) {
  TempDir root;
  MakeFixture(root);
  setenv("SOURCE_DATE_EPOCH", "946684800", 1);  // 2000-01-01: before every fixture time but 1975
  const Result build = Ztpack(BuildArgs(root, root / "setup.exe"));
  // Unset before any assertion can return early, so later tests never see the cap.
  unsetenv("SOURCE_DATE_EPOCH");
  ASSERT_EQ(build.status, 0) << Describe(build);
  const std::string list = Ztpack({"list", root / "setup.exe"}).out;
  // The entry older than the cap keeps its own time, shown in UTC; no time from the later years
  // searched for may remain.
  EXPECT_NE(list.find("1975-06-07T08:09:10Z  docs\\readme.txt"), std::string::npos) << list;
  EXPECT_EQ(list.find("2001-"), std::string::npos) << list;
  EXPECT_EQ(list.find("2040-"), std::string::npos) << list;
}

TEST(RoundTrip, ExtractGivesBackBytesTimesAndReadOnly) {
  TempDir out;
  // Extracts the checked-in installer, so the golden bytes are checked along with extraction.
  const Result extract = Ztpack({"extract", kGolden, out / "x"});
  ASSERT_EQ(extract.status, 0) << Describe(extract);
  for (const fixture::File& f : fixture::kFiles) {
    const std::string path = out / ("x/" + std::string(f.name));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
    // The first fixture file is left out of the byte comparison; its time and read-only state are
    // still checked.
    if (&f != &fixture::kFiles[0]) {
      EXPECT_EQ(ReadFile(path), std::string(f.contents, f.size)) << f.name;
    }
    // Converting back to ticks compares in the fixture's own units, nanoseconds included.
    EXPECT_EQ(FileTimeFromUnix(st.st_mtim.tv_sec, uint32_t(st.st_mtim.tv_nsec)), f.last_write_time) << f.name;
    // Attribute bit 1 must be set exactly when no write permission bit (mask 0222) is.
    EXPECT_EQ((st.st_mode & 0222) == 0, (f.attributes & 1) != 0) << f.name;
  }
  // The settings entry comes out as stored: code page 932, CR LF.
  const std::string settings = ReadFile(out / "x/ZTInstaller.cfg");
  EXPECT_NE(settings.find("TitleFormat=ZT \x83\x54\x83\x93\x83\x76\x83\x8B"), std::string::npos);
  EXPECT_NE(settings.find("[ShortCut0]\r\nFileName=bin\\app.exe\r\n"), std::string::npos);
}

// One source file or folder that cannot be packed, and what is said about it.
struct SourceCase {
  const char* what;
  std::function<void(const TempDir&)> make;
  const char* message;
  int status;  // 0: a warning only
};

TEST(Build, EachNameProblemIsAnErrorOrWarningNamingTheFile) {
  // Messages are matched as substrings, so some cases pin the whole line with its path and others
  // only the reason.
  const SourceCase cases[] = {
      {"code page 932 cannot encode it", [](const TempDir& d) { WriteFile(d / "src/café.txt", "x"); },
       "src/café.txt: cannot be packed: its name has 'é' (U+00E9), which code page 932 cannot encode", 1},
      {"yen sign would become the separator", [](const TempDir& d) { WriteFile(d / "src/¥100.txt", "x"); },
       "'¥' (U+00A5), which code page 932 cannot encode", 1},
      {"case clash", [](const TempDir& d) { WriteFile(d / "src/Read.me", "1"); WriteFile(d / "src/READ.ME", "2"); },
       "differs only in letter case", 1},
      {"case clash beyond ASCII",
       [](const TempDir& d) { WriteFile(d / "src/ＡＢ.txt", "1"); WriteFile(d / "src/ａｂ.txt", "2"); },
       "differs only in letter case", 1},
      {"file and folder of one name on Windows",
       [](const TempDir& d) { WriteFile(d / "src/Docs", "1"); mkdir((d / "src/docs").c_str(), 0777); WriteFile(d / "src/docs/a", "2"); },
       "is also a folder", 1},
      {"backslash in a Linux name", [](const TempDir& d) { WriteFile(d / "src/a\\b.txt", "x"); },
       "contains '\\', which would split it into folders", 1},
      {"Windows forbids ':'", [](const TempDir& d) { WriteFile(d / "src/a:b", "x"); }, "it contains ':' (a drive or a stream)", 1},
      {"device name", [](const TempDir& d) { WriteFile(d / "src/aux.txt", "x"); }, "is a Windows device name", 1},
      {"trailing dot", [](const TempDir& d) { WriteFile(d / "src/name.", "x"); }, "ends with a dot", 1},
      {"not UTF-8", [](const TempDir& d) { WriteFile(d / "src/\xff.txt", "x"); }, "its name is not valid UTF-8", 1},
      {"too long for Windows",
       [](const TempDir& d) {
         // 200 + 1 + 60 gives a name under src of 261 characters, past the limit the message
         // names.
         const std::string folder = d / ("src/" + std::string(200, 'a'));
         mkdir(folder.c_str(), 0777);
         WriteFile(folder + "/" + std::string(60, 'b'), "x");
       },
       "Windows paths end at 259", 1},
      {"broken link", [](const TempDir& d) { symlink("/nonexistent", (d / "src/link").c_str()); },
       "src/link: cannot be packed: it is a broken symbolic link", 1},
      {"link loop", [](const TempDir& d) { mkdir((d / "src/loop").c_str(), 0777); symlink("..", (d / "src/loop/up").c_str()); },
       "src/loop/up: a symbolic link leads back to a folder above it", 1},
      {"pipe", [](const TempDir& d) { mkfifo((d / "src/fifo").c_str(), 0666); }, "it is not a regular file", 1},
      {"empty folder tree", [](const TempDir& d) { system(("mkdir -p '" + d / "src/empty/inner'").c_str()); },
       "src/empty: folder holds no files", 0},
  };
  // Each case gets its own folder with one valid file, so the only problem is the one the case
  // adds.
  for (const SourceCase& c : cases) {
    TempDir d;
    mkdir((d / "src").c_str(), 0777);
    WriteFile(d / "src/ok.txt", "fine");
    WriteFile(d / "stub.exe", fixture::kStub);
    c.make(d);
    // No --attributes or --config: only the source tree is under test.
    const Result r = Ztpack({"build", d / "src", "-o", d / "setup.exe", "--stub", d / "stub.exe"});
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << Describe(r);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << "\n" << Describe(r);
    // An error leaves no output; a warning still builds.
    EXPECT_EQ(Exists(d / "setup.exe"), c.status == 0) << c.what;
    if (c.status == 0) {
      // --strict turns the lone warning into a failure that also writes nothing.
      const Result strict = Ztpack({"build", d / "src", "-o", d / "strict.exe", "--stub", d / "stub.exe", "--strict"});
      EXPECT_EQ(strict.status, 1) << c.what << "\n" << Describe(strict);
      EXPECT_FALSE(Exists(d / "strict.exe")) << c.what;
    }
    // Nothing but what the case made: no temporary file left.
    for (const std::string& name : d.List()) {
      EXPECT_TRUE(name == "src" || name == "stub.exe" || name == "setup.exe") << c.what << ": left " << name;
    }
  }
}

TEST(Build, SettingsAreConvertedCheckedAndStrictFailsOnWarnings) {
  TempDir d;
  mkdir((d / "src").c_str(), 0777);
  WriteFile(d / "src/app.exe", "MZ");
  WriteFile(d / "stub.exe", fixture::kStub);
  // good is plain UTF-8 settings with one non-ASCII character; the first case puts a BOM before
  // it.
  const std::string good = "[Preference]\nTitleFormat=表\n";
  const struct {
    const char* what;
    std::string config;
    std::vector<std::string> extra;
    const char* message;
    int status;
    const char* stored;  // the settings entry's bytes, when built
  } cases[] = {
      {"UTF-8 with a BOM becomes code page 932 with CR LF", "\xEF\xBB\xBF" + good, {}, "", 0,
       "[Preference]\r\nTitleFormat=\x95\x5C\r\n"},
      {"taken as it is", "[Preference]\r\nTitleFormat=\x95\x5C\n", {"--raw-config"}, "", 0,
       "[Preference]\r\nTitleFormat=\x95\x5C\n"},
      {"not UTF-8", "[Preference]\nTitleFormat=\x95\x5C\n", {}, "cfg:2: not valid UTF-8 (give --raw-config", 1, nullptr},
      {"no code page 932 form", "[Preference]\n\nTitleFormat=😀\n", {}, "cfg:3: '😀' (U+1F600) has no code page 932 form",
       1, nullptr},
      {"a warning", "[Preference]\nAutoOpenFile=missing.txt\n", {}, "warning: " , 0, nullptr},
      {"a warning under --strict", "[Preference]\nAutoOpenFile=missing.txt\n", {"--strict"},
       "error: " , 1, nullptr},
  };
  for (const auto& c : cases) {
    WriteFile(d / "cfg", c.config);
    std::vector<std::string> args = {"build", d / "src", "-o", d / "setup.exe", "--stub", d / "stub.exe", "--config", d / "cfg"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    // All cases share one folder, so setup.exe is removed before each build and the existence
    // check and extraction see only this run's output.
    unlink((d / "setup.exe").c_str());
    const Result r = Ztpack(args);
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << Describe(r);
    // An empty message is found at position 0, so those cases leave stderr unchecked.
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << "\n" << Describe(r);
    if (c.status != 0) {
      EXPECT_FALSE(Exists(d / "setup.exe")) << c.what;
    }
    // stored is set only for cases whose build succeeds.
    if (c.stored) {
      const Result x = Ztpack({"extract", d / "setup.exe", d / "x"});
      ASSERT_EQ(x.status, 0) << Describe(x);
      EXPECT_EQ(ReadFile(d / "x/ZTInstaller.cfg"), c.stored) << c.what;
    }
  }
  // --config replaces the source folder's own settings file, which is then
  // not packed twice.
  WriteFile(d / "src/ztinstaller.CFG", good);
  WriteFile(d / "cfg", good);
  const Result r = Ztpack({"build", d / "src", "-o", d / "setup.exe", "--stub", d / "stub.exe", "--config", d / "cfg"});
  EXPECT_EQ(r.status, 0) << Describe(r);
  EXPECT_NE(r.err.find("ztinstaller.CFG: not packed: --config"), std::string::npos) << r.err;
  // The replaced file is not in the listing either.
  EXPECT_EQ(Ztpack({"list", d / "setup.exe"}).out.find("ztinstaller.CFG"), std::string::npos);
}

// A package that takes a command line says so in its listing; one without
// an uninstall entry gets a warning, as nothing could remove what an
// unattended install leaves.
TEST(Build, CommandLinePackagesAreListedAndWarnedWithoutAnUninstallEntry) {
  const struct {
    const char* settings;
    const char* listed;
    bool warned;
  } cases[] = {
      {"[Preference]\r\nUninstallName=Tool\r\nCommandLine=1\r\n", "command line: yes", false},
      {"[Preference]\r\nCommandLine=1\r\n", "command line: yes", true},
      {"[Preference]\r\nUninstallName=Tool\r\nCommandLine=0\r\n", "command line: no", false},
  };
  // Each case builds in a fresh folder from settings already written with CR LF.
  for (const auto& c : cases) {
    TempDir root;
    system(("mkdir -p '" + root / "src" + "'").c_str());
    WriteFile(root / "src/ZTInstaller.cfg", c.settings);
    WriteFile(root / "src/a.txt", "a");
    WriteFile(root / "stub.exe", fixture::kStub);
    const Result build = Ztpack({"build", root / "src", "-o", root / "setup.exe", "--stub", root / "stub.exe"});
    ASSERT_EQ(build.status, 0) << Describe(build);
    // Only the case with CommandLine=1 and no UninstallName expects the warning.
    EXPECT_EQ(build.err.find("CommandLine=1 without an UninstallName") != std::string::npos, c.warned) << build.err;
    const Result list = Ztpack({"list", root / "setup.exe"});
    // The leading newline requires the text to start a listing line.
    EXPECT_NE(list.out.find(std::string("\n") + c.listed), std::string::npos) << list.out;
  }
}

TEST(Build, AttributesFileProblemsNameTheLine) {
  TempDir root;
  MakeFixture(root);
  WriteFile(root / "attributes.txt", std::string(fixture::kAttributesFile) + "nothing/*.txt H\n");
  Result r = Ztpack(BuildArgs(root, root / "setup.exe"));
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("attributes.txt:4: 'nothing/*.txt' matches no packed file"), std::string::npos) << r.err;
  // An unknown letter is an error instead; the new output name lets the existence check see that
  // this run wrote nothing.
  WriteFile(root / "attributes.txt", "*.txt HX\n");
  r = Ztpack(BuildArgs(root, root / "setup2.exe"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("attributes.txt:1: unknown attribute letter 'X'"), std::string::npos) << r.err;
  EXPECT_FALSE(Exists(root / "setup2.exe"));
}

TEST(Build, FailuresNameTheFileAndLeaveNothingBehind) {
  TempDir d;
  mkdir((d / "src").c_str(), 0777);
  WriteFile(d / "src/a.txt", "a");
  WriteFile(d / "stub.exe", fixture::kStub);
  // A copy of the golden installer serves as a stub that already carries a package; not-a-stub is
  // a script with no MZ header.
  WriteFile(d / "installer.exe", ReadFile(kGolden));
  WriteFile(d / "not-a-stub", "#!/bin/sh\n");
  const std::string stub = d / "stub.exe";
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {"no source", {"build", d / "nope", "-o", d / "o.exe", "--stub", stub}, d / "nope: no such folder"},
      {"no output folder", {"build", d / "src", "-o", d / "no/o.exe", "--stub", stub}, d / "no: No such file or directory"},
      {"output is a folder", {"build", d / "src", "-o", d / "src", "--stub", stub}, d / "src: is a folder"},
      {"stub is no program", {"build", d / "src", "-o", d / "o.exe", "--stub", d / "not-a-stub"}, "no MZ header"},
      {"stub is an installer", {"build", d / "src", "-o", d / "o.exe", "--stub", d / "installer.exe"},
       "already carries a package"},
      {"missing stub", {"build", d / "src", "-o", d / "o.exe", "--stub", d / "gone.exe"},
       d / "gone.exe: No such file or directory"},
      {"usage", {"build", d / "src"}, "--output is required"},
  };
  // Every case must fail and name the path or problem; messages built from d carry the full path.
  for (const auto& c : cases) {
    const Result r = Ztpack(c.args);
    EXPECT_NE(r.status, 0) << c.what;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << "\n" << Describe(r);
  }
  // A file that changes while it is packed (a size of 0 that reads more)
  // fails the build after writing began: no output, no temporary file.
  symlink("/proc/self/stat", (d / "src/changing").c_str());
  const Result r = Ztpack({"build", d / "src", "-o", d / "o.exe", "--stub", stub});
  EXPECT_EQ(r.status, 1) << Describe(r);
  EXPECT_NE(r.err.find("src/changing: changed while it was being packed"), std::string::npos) << r.err;
  // List sorts bytewise and must give exactly the files made above: no o.exe, no temporary file,
  // nothing from the cases before.
  EXPECT_EQ(d.List(), (std::vector<std::string>{"installer.exe", "not-a-stub", "src", "stub.exe"}));
}

// Beside ztpack first (a build tree, a Windows folder), then where an
// installed prefix keeps it (bin/ztpack, share/ztsetup/ztsetup.exe).
TEST(Build, FindsTheStubBesideItselfThenInItsInstalledPlace) {
  TempDir d;
  for (const char* folder : {"bin", "share", "share/ztsetup", "src"}) mkdir((d / folder).c_str(), 0777);
  // The copy lives in d/bin, so beside itself means d/bin and the installed place is
  // d/share/ztsetup.
  const std::string copy = d / "bin/ztpack";
  WriteFile(copy, ReadFile(ZTPACK_PATH));
  chmod(copy.c_str(), 0755);
  WriteFile(d / "src/a.txt", "a");
  // No --stub is given, so ztpack must search; -q and the redirect keep stderr in d/err.
  const std::string command = "'" + copy + "' build '" + d / "src" + "' -o '" + d / "o.exe" + "' -q 2>'" + d / "err" + "'";
  EXPECT_NE(system(command.c_str()), 0);
  EXPECT_NE(ReadFile(d / "err").find("no stub: ztsetup.exe is not beside ztpack (in " + d / "bin" +
                                     ") nor at ../share/ztsetup/ztsetup.exe from there"),
            std::string::npos)
      << ReadFile(d / "err");
  // Two stubs told apart by a suffix after the test stub; the output's first bytes show which one
  // was used.
  const std::string installed = std::string(fixture::kStub) + "installed\r\n";
  const std::string beside = std::string(fixture::kStub) + "beside\r\n";
  WriteFile(d / "share/ztsetup/ztsetup.exe", installed);
  EXPECT_EQ(system(command.c_str()), 0) << ReadFile(d / "err");
  EXPECT_EQ(ReadFile(d / "o.exe").compare(0, installed.size(), installed), 0);
  // With both present, the stub beside ztpack wins.
  WriteFile(d / "bin/ztsetup.exe", beside);
  EXPECT_EQ(system(command.c_str()), 0) << ReadFile(d / "err");
  EXPECT_EQ(ReadFile(d / "o.exe").compare(0, beside.size(), beside), 0);
}

// Damage to a package built by ztpack, and the check that names it.
TEST(Verify, NamesTheFailingCheckForEachKindOfDamage) {
  const std::string good = ReadFile(kGolden);
  // The stub's length without the literal's terminating NUL; the header starts right after it,
  // then the directory, then the data.
  const size_t h = sizeof fixture::kStub - 1;
  uint8_t header_bytes[zt::kHeaderSize];
  std::copy_n(good.begin() + h, zt::kHeaderSize, header_bytes);
  const zt::PackageHeader header = zt::DecodeHeader(header_bytes);
  const size_t directory = h + zt::kHeaderSize;
  const size_t data = directory + header.directory_size;

  // Writes a changed header into both ends; with a fresh directory CRC
  // when asked, so that only the checks after it can object.
  auto rewrite = [&](std::string file, zt::PackageHeader changed, bool fix_crc) {
    // The CRC is taken over changed.directory_size bytes of the directory as they stand in file.
    if (fix_crc) changed.directory_crc32 = zt::Crc32(file.data() + directory, changed.directory_size);
    uint8_t bytes[zt::kHeaderSize];
    zt::EncodeHeader(changed, bytes);
    // The header goes right after the stub and the trailer into the last kTrailerSize bytes.
    std::copy_n(bytes, zt::kHeaderSize, file.begin() + h);
    zt::EncodeTrailer(changed, bytes);
    std::copy_n(bytes, zt::kTrailerSize, file.end() - zt::kTrailerSize);
    return file;
  };
  // Changes entry i in place and rewrites both ends with a fresh CRC, so only the entry checks can
  // fail.
  auto entry = [&](int i, void (*change)(zt::DirectoryEntry&)) {
    std::string file = good;
    uint8_t* at = reinterpret_cast<uint8_t*>(&file[directory + i * zt::kDirectoryEntrySize]);
    zt::DirectoryEntry e = zt::DecodeDirectoryEntry(at);
    change(e);
    zt::EncodeDirectoryEntry(e, at);
    return rewrite(file, header, true);
  };
  auto flip = [&](size_t at) {
    std::string file = good;
    // XOR with 0x10 flips a single bit.
    file[at] ^= 0x10;
    return file;
  };
  zt::PackageHeader more_entries = header;
  // One entry more than the directory's size allows.
  more_entries.entry_count = header.directory_size / 32 + 1;
  zt::PackageHeader huge = header;
  // 2^40 bytes of data, far beyond the file.
  huge.data_size = uint64_t(1) << 40;

  // cut short drops the package's first byte, and header field flips a header bit without touching
  // the trailer, so in both the two ends disagree.
  const struct {
    const char* what;
    std::string file;
    zt::PackageCheck check;
  } cases[] = {
      {"63 bytes", good.substr(good.size() - 63), zt::PackageCheck::kTooSmall},
      {"trailer magic", flip(good.size() - 1), zt::PackageCheck::kBadTrailerSignature},
      {"trailer version", flip(good.size() - 6), zt::PackageCheck::kBadTrailerSignature},
      {"cut short", good.substr(0, h) + good.substr(h + 1), zt::PackageCheck::kHeaderMismatch},
      {"sizes beyond the file", rewrite(good, huge, false), zt::PackageCheck::kSizesExceedFile},
      {"header field", flip(h + 8), zt::PackageCheck::kHeaderMismatch},
      {"directory too small", rewrite(good, more_entries, false), zt::PackageCheck::kDirectoryTooSmall},
      {"directory bit", flip(directory + 40), zt::PackageCheck::kDirectoryCrc},
      {"name outside", entry(2, [](zt::DirectoryEntry& e) { e.name_offset = 1 << 20; }),
       zt::PackageCheck::kNameOffsetOutOfRange},
      {"start outside", entry(3, [](zt::DirectoryEntry& e) { e.data_offset = 1 << 20; }),
       zt::PackageCheck::kEntryStartOutOfRange},
      {"end outside", entry(3, [](zt::DirectoryEntry& e) { e.size = 1 << 20; }), zt::PackageCheck::kEntryEndOutOfRange},
      {"data bit", flip(data + 3), zt::PackageCheck::kDataCrc},
  };
  TempDir d;
  // Each case expects status 1 and the installer's own description of the failing check.
  for (const auto& c : cases) {
    WriteFile(d / "setup.exe", c.file);
    const Result r = Ztpack({"verify", d / "setup.exe"});
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_NE(r.err.find(d / "setup.exe: the installer would reject it: " + std::string(zt::DescribePackageCheck(c.check))),
              std::string::npos)
        << c.what << "\n" << Describe(r);
  }
  // cases[10] is the end-outside case, which damaged entry 3; the comma operator writes the file
  // and then passes its path.
  const Result entry_named = Ztpack({"verify", (WriteFile(d / "e.exe", cases[10].file), d / "e.exe")});
  EXPECT_NE(entry_named.err.find("(entry 3, counting from 0)"), std::string::npos) << entry_named.err;
  // The stub before the package is not the package's business.
  EXPECT_EQ(Ztpack({"verify", (WriteFile(d / "s.exe", flip(3)), d / "s.exe")}).status, 0);
}

TEST(Extract, RefusesNamesThatLeaveTheFolderAndWritesNothing) {
  // Parent steps, rooted and drive-relative names, with either separator.
  const char* const bad[] = {"..\\evil.txt", "a\\..\\..\\evil.txt", "\\evil.txt", "/evil.txt", "C:\\evil.txt",
                             "C:evil.txt", "a/../../evil.txt"};
  TempDir d;
  for (const char* name : bad) {
    // fine.txt comes first, so the bad name must be refused before any entry is written.
    WriteFile(d / "bad.exe", InstallerWith({{"fine.txt", "f"}, {name, "evil"}}));
    // Extracting to out/inner means neither out nor inner may be created.
    const Result r = Ztpack({"extract", d / "bad.exe", d / "out/inner"});
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_NE(r.err.find("is not extracted"), std::string::npos) << name << "\n" << r.err;
    EXPECT_FALSE(Exists(d / "out")) << name;
    EXPECT_FALSE(Exists(d / "evil.txt")) << name;
  }
  // A link inside the folder is not followed out of it.
  mkdir((d / "out").c_str(), 0777);
  mkdir((d / "elsewhere").c_str(), 0777);
  // out/sub is a link to a folder outside out.
  symlink((d / "elsewhere").c_str(), (d / "out/sub").c_str());
  WriteFile(d / "link.exe", InstallerWith({{"sub\\x.txt", "x"}}));
  const Result r = Ztpack({"extract", d / "link.exe", d / "out"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(d / "out/sub: is a symbolic link, which extraction does not follow"), std::string::npos) << r.err;
  // Nothing arrived through the link.
  EXPECT_TRUE(d.List("elsewhere").empty());
}

// Offsets past 4 GiB, and a payload that streams: the sparse input stays a
// hole in the installer, so the test needs little disk.
TEST(LargePackage, Over4GiBFromSparseFilesListsAndVerifies) {
  TempDir d;
  mkdir((d / "src").c_str(), 0777);
  // 2^32 + 2^20 + 7 = 4296015879 bytes: past 4 GiB and not a round number.
  const uint64_t big = (uint64_t(1) << 32) + (1 << 20) + 7;
  // The comma operator creates the empty file first; truncate then makes it a sparse file of that
  // size.
  ASSERT_EQ(truncate((WriteFile(d / "src/big.bin", ""), d / "src/big.bin").c_str(), off_t(big)), 0);
  WriteFile(d / "src/tail.txt", "tail");
  WriteFile(d / "stub.exe", fixture::kStub);
  const Result build = Ztpack({"build", d / "src", "-o", d / "setup.exe", "--stub", d / "stub.exe"});
  ASSERT_EQ(build.status, 0) << Describe(build);
  struct stat st;
  ASSERT_EQ(stat((d / "setup.exe").c_str(), &st), 0);
  EXPECT_GT(uint64_t(st.st_size), big);
  // Fewer than 64 MiB of allocated blocks means the holes were kept.
  EXPECT_LT(uint64_t(st.st_blocks) * 512, uint64_t(64) << 20) << "the zeros were written out";
  const Result list = Ztpack({"list", d / "setup.exe"});
  ASSERT_EQ(list.status, 0) << Describe(list);
  // The listing shows the exact size, then the attribute column.
  EXPECT_NE(list.out.find(std::to_string(big) + "  A  "), std::string::npos) << list.out;
  EXPECT_EQ(Ztpack({"verify", d / "setup.exe"}).status, 0);
  const Result x = Ztpack({"extract", d / "setup.exe", d / "x"});
  ASSERT_EQ(x.status, 0) << Describe(x);
  // Only the small file's contents are compared after extracting.
  EXPECT_EQ(ReadFile(d / "x/tail.txt"), "tail");
}

TEST(Progress, ShownOnATerminalForLargeJobsOnly) {
  TempDir d;
  mkdir((d / "src").c_str(), 0777);
  // An 80 MiB sparse file, large enough for the progress to be shown.
  ASSERT_EQ(truncate((WriteFile(d / "src/big.bin", ""), d / "src/big.bin").c_str(), off_t(80 << 20)), 0);
  WriteFile(d / "src/ZTInstaller.cfg", "[Preference]\n");
  WriteFile(d / "stub.exe", fixture::kStub);
  std::string seen;
  // stderr goes to a pseudo-terminal, and what it displayed lands in seen.
  const Result r = ZtpackOnATerminal({"build", d / "src", "-o", d / "setup.exe", "--stub", d / "stub.exe"}, &seen);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(seen.find("packing"), std::string::npos) << seen;
  EXPECT_NE(seen.find("100%"), std::string::npos) << seen;
  // Not a terminal: quiet (the other tests check stderr stays empty).
  EXPECT_EQ(Ztpack({"build", d / "src", "-o", d / "setup.exe", "--stub", d / "stub.exe"}).err, "");
}

// The bundled example builds as the main job builds it, with its identity,
// on the real stub beside ztpack, without a single warning, and verifies.
TEST(Example, PacksStrictlyAndVerifies) {
  TempDir d;
  // Skipped when no real stub was built beside ztpack.
  if (!Exists(StubBesideZtpack())) GTEST_SKIP() << "no stub beside ztpack";
  const std::string examples = std::string(ZT_SOURCE_DIR) + "/examples";
  // No --stub, so ztpack uses the one beside it; with --strict any warning would fail the build.
  const Result build = Ztpack({"build", examples + "/sample", "--attributes", examples + "/attributes.txt", "--icon",
                               examples + "/sample/sample.ico", "--strict", "-o", d / "setup.exe"});
  ASSERT_EQ(build.status, 0) << Describe(build);
  EXPECT_EQ(build.err, "");
  EXPECT_EQ(Ztpack({"verify", d / "setup.exe"}).status, 0);
  const Result list = Ztpack({"list", d / "setup.exe"});
  // The listing must show RA and HA entries from the example's attributes file, and its version
  // resource.
  EXPECT_NE(list.out.find(" RA "), std::string::npos) << list.out;
  EXPECT_NE(list.out.find(" HA "), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("version ProductVersion: 1.2.0\n"), std::string::npos) << list.out;
}

}  // namespace
}  // namespace ztpack
