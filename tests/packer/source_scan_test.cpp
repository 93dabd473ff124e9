// What the scan of the source folder takes: not what ztpack itself left
// there.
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

}  // namespace
}  // namespace ztpack
