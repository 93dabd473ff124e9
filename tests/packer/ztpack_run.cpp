/*
 * Runs the ztpack binary at ZTPACK_PATH as a child process and collects its exit status and
 * output, alongside small file and shell utilities for the tests. Spawn is the one launch point:
 * Ztpack waits for the child and reads back the files it wrote, StartZtpack leaves it running, and
 * ZtpackOnATerminal hands Ztpack a pseudo-terminal as stderr while a thread drains it. The child
 * inherits this process's environment, so variables set with setenv before a call reach ztpack.
 * One static TempDir holds every Ztpack call's output files, so calls must not overlap.
 */
#include "ztpack_run.h"

#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "fixture.h"
#include "package/portable/package_writer.h"

extern char** environ;

namespace ztpack {

// A missing or unreadable file inserts nothing into the stream and gives an empty string, not an
// error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Creates or truncates the file and writes the bytes unchanged; failures are not reported.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// mkdtemp fills in the XXXXXX of the writable array and creates the folder; the result is copied
// into path_ before the array goes out of scope.
TempDir::TempDir() {
  char pattern[] = "/tmp/ztpack-test-XXXXXX";
  path_ = mkdtemp(pattern);
}

// Write permission is given back across the tree first, so that nothing read-only inside can keep
// rm -rf from emptying a folder; errors from both commands are silenced.
TempDir::~TempDir() { system(("chmod -R u+w '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'").c_str()); }

std::vector<std::string> TempDir::List(const std::string& sub) const {
  std::vector<std::string> names;
  // LC_ALL=C makes ls sort bytewise, and -A leaves out . and ..; a missing sub folder prints
  // nothing to the pipe, so the list comes back empty.
  const std::string command = "LC_ALL=C ls -A '" + path_ + "/" + sub + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  char line[4096];
  while (fgets(line, sizeof line, pipe)) names.push_back(std::string(line, strcspn(line, "\n")));
  pclose(pipe);
  return names;
}

namespace {

// stdin from /dev/null; stdout and stderr into files, or stderr to stderr_fd.
pid_t Spawn(const std::vector<std::string>& args, const std::string& out, const std::string& err, int stderr_fd) {
  // The pointers borrow from args, which outlive the posix_spawn call; argv ends with a null
  // pointer as exec requires.
  std::vector<char*> argv = {const_cast<char*>(ZTPACK_PATH)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in the child in this order: stdin on /dev/null so ztpack never waits for
  // input, stdout truncated into out, then stderr either duplicated from stderr_fd or truncated
  // into err.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (stderr_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stderr_fd, 2);
  else posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid;
  // Passing environ lets the child see variables the tests set with setenv, such as TZ and
  // SOURCE_DATE_EPOCH.
  const bool started = posix_spawn(&pid, ZTPACK_PATH, &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  return started ? pid : -1;
}

}  // namespace

Result ZtpackOnATerminal(const std::vector<std::string>& args, std::string* terminal) {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return Result();
  // The terminal must be read while ztpack writes: once the last writer
  // is gone, unread output is lost.
  terminal->clear();
  // The thread is the only writer to *terminal until join. On Linux, read on the master fails once
  // no slave descriptor is open, and that ends the loop.
  std::thread reader([master, terminal] {
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) terminal->append(buffer, size_t(n));
  });
  Result result = Ztpack(args, slave);
  // Ztpack has already reaped the child, so closing this copy of the slave leaves no writer;
  // without it the reader would block and join would hang.
  close(slave);
  reader.join();
  close(master);
  return result;
}

std::string StubBesideZtpack() {
  const std::string ztpack = ZTPACK_PATH;
  // For a ZTPACK_PATH of /a/b/ztpack this gives /a/b/ztsetup.exe.
  return ztpack.substr(0, ztpack.rfind('/')) + "/ztsetup.exe";
}

Result Shell(const std::string& command) {
  Result result;
  // stderr is folded into the pipe, so out holds both streams and err stays empty.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.out.append(buffer, n);
  const int status = pclose(pipe);
  // pclose returns a wait status; a command ended by a signal is reported as -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string ShellQuoted(const std::string& path) { return "'" + path + "'"; }

// Nothing here waits for the returned process; the caller reaps it.
int StartZtpack(const std::vector<std::string>& args) { return Spawn(args, "/dev/null", "/dev/null", -1); }

Result Ztpack(const std::vector<std::string>& args, int stderr_fd) {
  // One output folder serves the whole run, created on first call and removed at exit; each call
  // truncates out and err again.
  static TempDir io;
  Result result;
  const pid_t pid = Spawn(args, io / "out", io / "err", stderr_fd);
  // When the spawn fails, status stays -1 and out and err stay empty.
  if (pid < 0) return result;
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadFile(io / "out");
  // With stderr_fd given, this run never opened the err file, so it is not read.
  result.err = stderr_fd >= 0 ? "" : ReadFile(io / "err");
  return result;
}

std::string Describe(const Result& r) { return "status " + std::to_string(r.status) + "\nstdout:\n" + r.out + "\nstderr:\n" + r.err; }

std::string InstallerWith(const std::vector<std::pair<std::string, std::string>>& entries) {
  // items and contents run in parallel: entry i's stored name and size go in items[i], its bytes
  // in contents[i].
  std::vector<zt::PackageItem> items(entries.size());
  std::vector<std::string> contents;
  for (size_t i = 0; i < entries.size(); ++i) {
    items[i].name = entries[i].first;
    items[i].size = entries[i].second.size();
    contents.push_back(entries[i].second);
  }
  const std::vector<uint8_t> package = zt::BuildPackage(items, contents);
  // The package bytes follow the test stub directly, the layout the Verify test reads back.
  return std::string(fixture::kStub) + std::string(package.begin(), package.end());
}

}  // namespace ztpack
