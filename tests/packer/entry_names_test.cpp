// The installer's name rule, applied by every ztpack command alike: a name
// the installer would stop at is not packed, fails verify, is marked by
// list and is not extracted.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "entry_name_cases.h"
#include "fixture.h"
#include "package/portable/entry_name.h"
#include "ztpack/text.h"
#include "ztpack_run.h"

namespace ztpack {
namespace {

// Turns a table name into the bytes a package stores: decode the UTF-8, change each '/' to '\',
// then encode as code page 932. Each EXPECT fails the test, instead of silently going on, when a
// case can't be decoded or has no code page 932 form.
std::string Stored(const std::string& source) {
  std::u32string text;
  EXPECT_TRUE(DecodeUtf8(source, &text));
  for (char32_t& c : text) {
    if (c == U'/') c = U'\\';
  }
  std::string bytes;
  EXPECT_TRUE(ToCp932(text, &bytes, nullptr)) << source;
  return bytes;
}

TEST(InstallerNameRule, EveryCommandAppliesIt) {
  for (const zt::test::NameCase& c : zt::test::kNameCases) {
    const std::string stored = Stored(c.source);
    // The error messages name the entry by this display form of the stored bytes, so every
    // expected message below is built from it.
    const std::string shown = Cp932ToDisplay(stored);
    const std::string reason = zt::DescribeNameProblem(c.problem);
    const bool refused = c.problem != zt::NameProblem::kNone;
    TempDir d;
    WriteFile(d / "stub.exe", fixture::kStub);
    const std::string source_path = d / ("src/" + std::string(c.source));
    // Names like "sub/NUL" or "com1/a.txt" need their folder before WriteFile. `mkdir -p` makes
    // it, and does nothing for names at the top of src.
    ASSERT_EQ(system(("mkdir -p \"$(dirname '" + source_path + "')\"").c_str()), 0);
    WriteFile(d / "src/ok.txt", "fine");
    WriteFile(source_path, "bad");

    // A refused name must stop the build with status 1, and no installer may be left behind.
    const Result build = Ztpack({"build", d / "src", "-o", d / "built.exe", "--stub", d / "stub.exe"});
    EXPECT_EQ(build.status, refused ? 1 : 0) << c.source << "\n" << Describe(build);
    if (refused) {
      EXPECT_NE(build.err.find("error: " + source_path + ": cannot be packed: entry '" + shown + "': " + reason),
                std::string::npos)
          << c.source << "\n" << build.err;
      EXPECT_FALSE(Exists(d / "built.exe")) << c.source;
    }

    // The installer is put together directly with the stored name, past build's refusal. This way
    // verify, list and extract each meet the bad name themselves.
    WriteFile(d / "setup.exe", InstallerWith({{"fine.txt", "fine"}, {stored, "bad"}}));
    const std::string at_entry = "the installer would stop at entry '" + shown + "': " + reason;
    const Result verify = Ztpack({"verify", "-q", d / "setup.exe"});
    EXPECT_EQ(verify.status, refused ? 1 : 0) << c.source << "\n" << Describe(verify);
    if (refused) {
      EXPECT_NE(verify.err.find(d / "setup.exe: " + at_entry), std::string::npos) << c.source << "\n" << verify.err;
    }

    const Result list = Ztpack({"list", d / "setup.exe"});
    EXPECT_EQ(list.status, refused ? 1 : 0) << c.source << "\n" << Describe(list);
    EXPECT_NE(list.out.find("  fine.txt\n"), std::string::npos) << c.source << "\n" << list.out;
    // list still prints every entry, the refused one included, and marks the refused one. It also
    // exits 1.
    EXPECT_NE(list.out.find("  " + shown + (refused ? "  <- the installer stops here\n" : "\n")), std::string::npos)
        << c.source << "\n" << list.out;
    if (refused) {
      EXPECT_NE(list.err.find(at_entry), std::string::npos) << c.source << "\n" << list.err;
    }

    // A refused name stops extraction before anything is made, so no out folder exists at all. An
    // accepted name ends up at its source path with its contents.
    const Result extract = Ztpack({"extract", "-q", d / "setup.exe", d / "out"});
    EXPECT_EQ(extract.status, refused ? 1 : 0) << c.source << "\n" << Describe(extract);
    if (refused) {
      EXPECT_NE(extract.err.find("entry '" + shown + "' is not extracted: " + reason), std::string::npos)
          << c.source << "\n" << extract.err;
      EXPECT_FALSE(Exists(d / "out")) << c.source;
    } else {
      EXPECT_EQ(ReadFile(d / ("out/" + std::string(c.source))), "bad") << c.source;
    }
  }
}

}  // namespace
}  // namespace ztpack
