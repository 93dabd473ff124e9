// The installer run as a process, with a package appended to a copy of it.
#include <gtest/gtest.h>

#include "test_files.h"

namespace zt {
namespace {

using test::Item;

// Quotes the path, and passes a non-const string because CreateProcessA needs a writable command
// line. 0xDEAD differs from every expected exit code, and the wait lasts at most 60 seconds.
DWORD RunAndWait(const std::string& exe) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  std::string command = "\"" + exe + "\"";
  if (!CreateProcessA(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    ADD_FAILURE() << "cannot start " << exe;
    return 0xDEAD;
  }
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
  DWORD code = 0xDEAD;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

// The stub must exit with 0 for an intact package and with DWORD(-1) when nothing is appended or
// when one data bit differs.
TEST(Stub, ExitsWithZeroOnlyForAnIntactPackage) {
  const std::string stub = test::ReadBytes(ZT_STUB_PATH);
  ASSERT_GT(stub.size(), 1000u) << ZT_STUB_PATH;
  const std::vector<std::string> contents = {"[Preference]\r\n", "hello"};
  const std::vector<uint8_t> package =
      BuildPackage({Item("ZTInstaller.cfg", contents[0]), Item("readme.txt", contents[1])}, contents);
  std::string damaged(package.begin(), package.end());
  damaged[damaged.size() - 40] ^= 0x10;  // inside the data region

  test::TempFolder folder;
  const struct {
    const char* what;
    std::string appended;
    DWORD expected;
  } cases[] = {
      {"intact package", std::string(package.begin(), package.end()), 0},
      {"no package", "", DWORD(-1)},
      {"one flipped data bit", damaged, DWORD(-1)},
  };
  for (const auto& c : cases) {
    const std::string exe = folder / "setup.exe";
    // The same path is rewritten for each case, once the previous process has exited.
    test::WriteBytes(exe, stub + c.appended);
    EXPECT_EQ(RunAndWait(exe), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace zt
