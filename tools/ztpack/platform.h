// The packer's view of the file system, the same on Linux and Windows.
// Paths are UTF-8 strings; on Windows they go to the wide file calls.
// Failures throw Failure with a message that names the file and the reason.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "package/portable/package_verify.h"

namespace ztpack {

class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct FileStatus {
  enum Kind { kMissing, kFile, kFolder, kOther } kind = kMissing;
  uint64_t size = 0;
  uint64_t last_write_time = 0;  // FILETIME ticks, UTC
  bool writable = true;          // false: no write permission at all (read-only)
};

struct FolderItem {
  std::string name;  // one component, UTF-8
  FileStatus status;     // of what a link leads to
  bool is_link = false;  // a symbolic link (or, on Windows, any reparse point)
  std::string problem;   // why it cannot be packed (broken link, name not UTF-8), or ""
};

// The items of one folder, links followed, in no particular order.
std::vector<FolderItem> ListFolder(const std::string& folder);
// Follows links; kMissing (with *error set) when it cannot be reached.
FileStatus StatPath(const std::string& path, std::string* error = nullptr);
// An identity for cycle checks: the same folder reached twice gives the same id.
std::string FolderIdentity(const std::string& folder);
// The absolute path with every link on the way resolved, or "" when it
// cannot be reached.
std::string ResolvedPath(const std::string& path);

std::string JoinPath(const std::string& folder, const std::string& name);
std::string FolderOf(const std::string& path);
// The path below root ('/'-separated) when path lies inside root, else "".
// Neither needs to exist beyond its folder.
std::string PathInside(const std::string& root, const std::string& path);
// The folder that holds the running program.
std::string ProgramFolder();

std::string ReadWholeFile(const std::string& path);

// A file read from start to end, or at any position for package checks.
class InputFile final : public zt::PackageSource {
 public:
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool Size(uint64_t* size) override;
  bool Seek(uint64_t position) override;
  uint32_t Read(void* buffer, uint32_t size) override;
  // Fills as much as the file has; throws on a read error.
  size_t ReadFull(void* buffer, size_t size);
  FileStatus Status();
  const std::string& path() const { return path_; }

 private:
  void Locate();

  std::string path_;
  intptr_t handle_;
  uint64_t position_ = 0;
  uint64_t extent_end_ = 0;  // [position_, extent_end_) is known data or hole
  bool in_hole_ = false;
};

// A new file written under a temporary name beside its target and renamed
// over it by Commit; destroyed uncommitted (or the process interrupted), it
// leaves nothing behind.
class OutputFile {
 public:
  explicit OutputFile(const std::string& target);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void Write(const void* data, size_t size);
  // Moves on by size bytes that read as zeros, without writing them, so that
  // runs of zeros stay holes where the file system keeps them.
  void Skip(uint64_t size);
  void WriteAt(uint64_t position, const void* data, size_t size);
  // Applies the times and attributes (0 leaves them as they come), closes
  // and renames the file to its target.
  void Commit(uint64_t last_write_time = 0, uint32_t attributes = 0);
  const std::string& target() const { return target_; }

 private:
  void Discard();
  std::string target_;
  std::string temporary_;
  intptr_t handle_;
  uint64_t position_ = 0;
  uint64_t end_ = 0;
};

// Creates the folders of a relative path below root, one by one, refusing
// to pass through a link or anything but a folder, and returns the
// innermost folder's path. Throws Failure naming the offending path.
std::string MakeFoldersBelow(const std::string& root, const std::vector<std::string>& folders);
void MakeFolder(const std::string& path);
// True for a link (or reparse point) at path, not followed.
bool IsLink(const std::string& path);

// Console streams: 1 stdout, 2 stderr.
bool IsTerminal(int stream);
void WriteText(int stream, const std::string& utf8);

// Arranges for the temporary files of OutputFile to be removed when the
// process is interrupted (Ctrl+C, terminal closed, terminated).
void InstallInterruptCleanup();

}  // namespace ztpack
