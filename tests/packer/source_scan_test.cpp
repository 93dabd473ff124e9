// What the scan of the source folder takes: not what ztpack itself left
// there, and nothing from outside it without a word.
#include <glob.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fixture.h"
#include "ztpack_run.h"

namespace ztpack {
namespace {

bool Listed(const Result& list, const std::string& name) { return list.out.find("  " + name + "\n") != std::string::npos; }

// The temporary output of a build that was killed, left inside the source
// folder, and a stub kept there, are not packed by the next build.
TEST(SourceScan, SkipsTheLeftoversOfAKilledBuildAndTheStub) {
  TempDir d;
  mkdir((d / "src").c_str(), 0777);
  WriteFile(d / "src/a.txt", "a");
  WriteFile(d / "src/ztsetup.exe", fixture::kStub);
  const std::vector<std::string> build = {"build", d / "src", "-o", d / "src/setup.exe", "--stub",
                                          d / "src/ztsetup.exe"};

  // Long enough to be caught while it writes: zeros that stay holes on disk.
  ASSERT_EQ(truncate((WriteFile(d / "src/big.bin", ""), d / "src/big.bin").c_str(), off_t(64) << 30), 0);
  const int pid = StartZtpack(build);
  ASSERT_GT(pid, 0);
  std::string leftover;
  for (int waited = 0; leftover.empty() && waited < 20000; ++waited) {
    glob_t found;
    if (glob((d / "src/.setup.exe.ztpack-*").c_str(), 0, nullptr, &found) == 0) {
      leftover = found.gl_pathv[0] + (d / "src/").size();
    }
    globfree(&found);
    if (leftover.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  ASSERT_FALSE(leftover.empty()) << "no temporary file seen";
  ASSERT_TRUE(Exists(d / ("src/" + leftover)));
  unlink((d / "src/big.bin").c_str());

  // The other platform's leftover, and names that only look like them.
  const std::string windows_leftover = "setup.exe.ztpack-4242-0.tmp";
  WriteFile(d / ("src/" + windows_leftover), "MZ");
  const char* const look_alikes[] = {".setup.exe.ztpack-abc", "setup.exe.ztpack-Ab12Cd", "setup.exe.ztpack-12.tmp",
                                     ".ztpack-Ab12Cd", "x.ztpack--0.tmp"};
  for (const char* name : look_alikes) WriteFile(d / ("src/" + std::string(name)), "x");

  const Result r = Ztpack(build);
  ASSERT_EQ(r.status, 0) << Describe(r);
  for (const std::string& name : {leftover, windows_leftover}) {
    EXPECT_NE(r.err.find("note: " + d / ("src/" + name) + ": not packed: ztpack writes installers under such names"),
              std::string::npos)
        << r.err;
  }
  const Result list = Ztpack({"list", d / "src/setup.exe"});
  EXPECT_TRUE(Listed(list, "a.txt")) << list.out;
  for (const std::string& name : {leftover, windows_leftover, std::string("ztsetup.exe"), std::string("setup.exe")}) {
    EXPECT_FALSE(Listed(list, name)) << name << "\n" << list.out;
  }
  for (const char* name : look_alikes) EXPECT_TRUE(Listed(list, name)) << name << "\n" << list.out;
}

// Files reached through a link whose target lies outside the source folder
// are packed, but never silently: one warning per outermost link.
TEST(SourceScan, WarnsAboutLinksThatLeadOutOfTheSource) {
  TempDir d;
  mkdir((d / "secret").c_str(), 0777);
  WriteFile(d / "secret/key", "private");
  mkdir((d / "shared").c_str(), 0777);
  WriteFile(d / "shared/lib.txt", "lib");
  symlink("../secret", (d / "shared/inner").c_str());
  mkdir((d / "src").c_str(), 0777);
  mkdir((d / "src/docs").c_str(), 0777);
  WriteFile(d / "src/a.txt", "a");
  WriteFile(d / "stub.exe", fixture::kStub);
  const struct {
    const char* link;    // below src
    std::string target;  // as written in the link
    std::string leads;   // where the warning says it leads; "" for no warning
    const char* what;    // what the warning says is packed
  } cases[] = {
      {"key.txt", d / "secret/key", d / "secret/key", "it is"},
      {"hop.txt", "key.txt", d / "secret/key", "it is"},
      {"shared", "../shared", d / "shared", "the files below it are"},
      {"alias.txt", "a.txt", "", nullptr},
      {"docs/up.txt", "../a.txt", "", nullptr},
      {"docs/absolute.txt", d / "src/a.txt", "", nullptr},
      {"mirror", "docs", "", nullptr},
  };
  for (const auto& c : cases) ASSERT_EQ(symlink(c.target.c_str(), (d / ("src/" + std::string(c.link))).c_str()), 0);
  const std::vector<std::string> build = {"build", d / "src", "-o", d / "setup.exe", "--stub", d / "stub.exe"};

  const Result r = Ztpack(build);
  EXPECT_EQ(r.status, 0) << Describe(r);
  for (const auto& c : cases) {
    const std::string path = d / ("src/" + std::string(c.link));
    const std::string warning = "warning: " + path + ": a symbolic link to ";
    if (c.leads.empty()) {
      EXPECT_EQ(r.err.find(warning), std::string::npos) << c.link << "\n" << r.err;
    } else {
      EXPECT_NE(r.err.find(warning + c.leads + ", outside the source folder: " + c.what + " packed all the same"),
                std::string::npos)
          << c.link << "\n" << r.err;
    }
  }
  EXPECT_EQ(r.err.find(d / "src/shared/"), std::string::npos) << "one warning for the folder link\n" << r.err;
  const Result list = Ztpack({"list", d / "setup.exe"});
  EXPECT_NE(list.out.find("  shared\\inner\\key\n"), std::string::npos) << list.out;
  std::vector<std::string> strict = build;
  strict.push_back("--strict");
  EXPECT_EQ(Ztpack(strict).status, 1);
}

}  // namespace
}  // namespace ztpack
