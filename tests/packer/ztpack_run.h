// Running ztpack as its users do, a real process on real files, for the
// Linux tests of the packer.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ztpack {

struct Result {
  int status = -1;
  std::string out, err;
};

// Runs ztpack with stdout and stderr in files (or stderr on stderr_fd).
Result Ztpack(const std::vector<std::string>& args, int stderr_fd = -1);
// Starts ztpack without waiting for it, its output discarded; its process id.
int StartZtpack(const std::vector<std::string>& args);
// Runs ztpack with its stderr on a terminal of its own; what the terminal
// showed goes to *terminal, stdout to the result.
Result ZtpackOnATerminal(const std::vector<std::string>& args, std::string* terminal);
// Status, stdout and stderr, for failure messages.
std::string Describe(const Result& r);
// The real stub beside the ztpack under test (it may be missing).
std::string StubBesideZtpack();

// A shell command's exit status, its stdout and stderr together in out.
Result Shell(const std::string& command);
// A path as one shell word.
std::string ShellQuoted(const std::string& path);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
// Also true for a link that leads nowhere.
bool Exists(const std::string& path);

// The test stub with a package of these entries (stored name, contents),
// written by the producer, which checks no names: for installers that
// ztpack itself would refuse to build.
std::string InstallerWith(const std::vector<std::pair<std::string, std::string>>& entries);

// A fresh folder, removed with everything in it (read-only files too).
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }
  // Names in the folder, sorted: to see that nothing was left behind.
  std::vector<std::string> List(const std::string& sub = "") const;

 private:
  std::string path_;
};

}  // namespace ztpack
