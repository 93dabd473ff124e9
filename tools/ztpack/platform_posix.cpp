/*
 * Implements the packer's file-system layer on POSIX. InputFile reads by extents found with
 * SEEK_DATA and SEEK_HOLE, producing zeros for holes instead of reading them. OutputFile creates
 * its file with mkostemp beside the target and records the name in a fixed table. The signal
 * handler that InstallInterruptCleanup installs unlinks every name in that table; Commit and
 * Discard take their name out again. Errors become Failure exceptions carrying the path and the
 * strerror text.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "ztpack/filetime.h"
#include "ztpack/platform.h"
#include "ztpack/temporary_names.h"
#include "ztpack/text.h"

namespace ztpack {

namespace {

std::string Reason(int error) { return strerror(error); }

[[noreturn]] void Fail(const std::string& path, int error) { throw Failure(path + ": " + Reason(error)); }

// last_write_time is st_mtim converted to FILETIME ticks; writable is false only when no write bit
// is set for anyone.
FileStatus FromStat(const struct stat& st) {
  FileStatus status;
  if (S_ISREG(st.st_mode)) status.kind = FileStatus::kFile;
  else if (S_ISDIR(st.st_mode)) status.kind = FileStatus::kFolder;
  else status.kind = FileStatus::kOther;
  status.size = uint64_t(st.st_size);
  status.last_write_time = FileTimeFromUnix(st.st_mtim.tv_sec, uint32_t(st.st_mtim.tv_nsec));
  status.writable = (st.st_mode & 0222) != 0;
  return status;
}

// Temporary files to remove if a signal ends the process: fixed storage,
// as the handler may only make async-signal-safe calls.
constexpr int kCleanupSlots = 4;
// Each slot holds a NUL-terminated path, or starts with NUL when free.
char g_cleanup[kCleanupSlots][PATH_MAX];

// A path that finds no free slot, or is too long for one, is not recorded.
void Register(const std::string& path) {
  for (auto& slot : g_cleanup) {
    if (slot[0] == '\0' && path.size() < sizeof slot) {
      memcpy(slot, path.c_str(), path.size() + 1);
      return;
    }
  }
}

void Unregister(const std::string& path) {
  for (auto& slot : g_cleanup) {
    if (path == slot) slot[0] = '\0';
  }
}

// Unlinks the recorded temporaries, then restores the default action and raises the signal again,
// so the process ends as the signal normally would.
void OnSignal(int signal_number) {
  for (auto& slot : g_cleanup) {
    if (slot[0] != '\0') unlink(slot);
  }
  ::signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// umask can only be read by setting it, so it is set to 0 and restored at once.
mode_t Umask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

}  // namespace

std::vector<FolderItem> ListFolder(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) Fail(folder, errno);
  std::vector<FolderItem> items;
  // readdir returns null both at the end and on error, told apart only by errno, so errno is
  // cleared before every call.
  errno = 0;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    FolderItem item;
    item.name = name;
    std::u32string ignored;
    // The item is kept with a problem recorded, so the caller can report it.
    if (!DecodeUtf8(name, &ignored)) item.problem = "its name is not valid UTF-8";
    const std::string path = JoinPath(folder, name);
    struct stat link;
    // lstat sees the link itself while stat below follows it, so a broken link passes lstat but
    // fails stat.
    item.is_link = lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    struct stat st;
    if (stat(path.c_str(), &st) == 0) item.status = FromStat(st);
    else item.problem = item.is_link ? "it is a broken symbolic link" : Reason(errno);
    items.push_back(item);
    errno = 0;
  }
  const int error = errno;
  closedir(dir);
  if (error) Fail(folder, error);
  return items;
}

FileStatus StatPath(const std::string& path, std::string* error) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    if (error) *error = Reason(errno);
    return FileStatus();
  }
  return FromStat(st);
}

std::string FolderIdentity(const std::string& folder) {
  struct stat st;
  // Device and inode identify a folder whatever path reaches it; when stat fails, the path itself
  // stands in as the id.
  if (stat(folder.c_str(), &st) != 0) return folder;
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

std::string ResolvedPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? resolved : "";
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  // A bare name lies in the current folder; "/a" has "/" as its folder.
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Only the folder part of path is resolved, so the last component need not exist. E.g. root /srv
// and path /srv/x/../y.txt give /srv/y.txt, so the result is "y.txt".
std::string PathInside(const std::string& root, const std::string& path) {
  char resolved[PATH_MAX];
  if (!realpath(root.c_str(), resolved)) return "";
  const std::string root_path = resolved;
  const size_t slash = path.find_last_of('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!realpath(FolderOf(path).c_str(), resolved)) return "";
  const std::string full = JoinPath(resolved, base);
  // The trailing slash stops /srv from matching /srvx; a root of "/" already ends in one.
  const std::string prefix = root_path == "/" ? root_path : root_path + "/";
  if (full.compare(0, prefix.size(), prefix) != 0) return "";
  return full.substr(prefix.size());
}

std::string ProgramFolder() {
  char path[PATH_MAX];
  // readlink does not add a terminator, hence sizeof - 1 and the explicit length.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  return FolderOf(std::string(path, size_t(n)));
}

std::string ReadWholeFile(const std::string& path) {
  InputFile file(path);
  uint64_t size = 0;
  if (!file.Size(&size)) Fail(path, errno);
  std::string bytes(size_t(size), '\0');
  // Shrinks to what was actually read if the file got shorter.
  bytes.resize(file.ReadFull(&bytes[0], bytes.size()));
  return bytes;
}

InputFile::InputFile(const std::string& path) : path_(path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail(path, errno);
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    throw Failure(path + ": is a folder");
  }
  // A hint only; its result is not checked.
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  handle_ = fd;
}

InputFile::~InputFile() { close(int(handle_)); }

bool InputFile::Size(uint64_t* size) {
  struct stat st;
  if (fstat(int(handle_), &st) != 0) return false;
  *size = uint64_t(st.st_size);
  return true;
}

bool InputFile::Seek(uint64_t position) {
  // off_t is signed, so positions above INT64_MAX are refused.
  if (position > uint64_t(INT64_MAX)) return false;
  position_ = position;
  // Forces Locate on the next read, since the cached extent belongs to the old position.
  extent_end_ = 0;
  return true;
}

// Finds what lies at position_: data, a hole (read as zeros without
// touching the disk or filling the page cache), or the end of the file.
void InputFile::Locate() {
  const int fd = int(handle_);
  struct stat st;
  if (fstat(fd, &st) != 0) Fail(path_, errno);
  const uint64_t size = uint64_t(st.st_size);
  // Past the size, extent_end_ becomes UINT64_MAX so that reads go on with pread until it returns
  // 0.
  if (position_ >= size) {  // read on: a file may hold more than it says
    extent_end_ = UINT64_MAX;
    in_hole_ = false;
    return;
  }
  const off_t data = lseek(fd, off_t(position_), SEEK_DATA);
  // SEEK_DATA reports ENXIO when no data follows the position.
  if (data < 0 && errno == ENXIO) {  // a hole up to the end
    in_hole_ = true;
    extent_end_ = size;
  } else if (data < 0) {  // no hole support: all data
    in_hole_ = false;
    extent_end_ = size;
  } else if (uint64_t(data) > position_) {
    in_hole_ = true;
    extent_end_ = std::min<uint64_t>(uint64_t(data), size);
  } else {
    // Inside data, which runs to the next hole; SEEK_HOLE reports the file's end at the latest.
    const off_t hole = lseek(fd, off_t(position_), SEEK_HOLE);
    in_hole_ = false;
    extent_end_ = hole > data ? std::min<uint64_t>(uint64_t(hole), size) : size;
  }
}

// Failures from ReadFull become a return of 0 instead of an exception.
uint32_t InputFile::Read(void* buffer, uint32_t size) {
  try {
    return uint32_t(ReadFull(buffer, size));
  } catch (const Failure&) {
    return 0;
  }
}

size_t InputFile::ReadFull(void* buffer, size_t size) {
  char* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < size) {
    if (position_ >= extent_end_) Locate();
    // A pass never crosses an extent boundary, so it is all hole or all data.
    const size_t want = size_t(std::min<uint64_t>(size - done, extent_end_ - position_));
    size_t got = want;
    if (in_hole_) {
      memset(out + done, 0, want);
    } else {
      const ssize_t n = pread(int(handle_), out + done, want, off_t(position_));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) Fail(path_, errno);
      // A 0 from pread before the known end means the file changed, so the extent is looked up
      // again.
      if (n == 0) {
        if (extent_end_ == UINT64_MAX) break;  // the end of the file
        extent_end_ = 0;  // it changed under us: look again
        continue;
      }
      got = size_t(n);
    }
    done += got;
    position_ += got;
  }
  return done;
}

FileStatus InputFile::Status() {
  struct stat st;
  if (fstat(int(handle_), &st) != 0) Fail(path_, errno);
  return FromStat(st);
}

// The temporary file sits in the target's folder, so the final rename stays within one file
// system. It is recorded for signal cleanup straight after it is created.
OutputFile::OutputFile(const std::string& target) : target_(target) {
  const size_t slash = target.find_last_of('/');
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string pattern = JoinPath(FolderOf(target), PosixTemporaryTemplate(base));
  const int fd = mkostemp(&pattern[0], O_CLOEXEC);
  if (fd < 0) Fail(FolderOf(target), errno);
  temporary_ = pattern;
  handle_ = fd;
  Register(temporary_);
}

OutputFile::~OutputFile() { Discard(); }

// Clearing temporary_ makes later calls return at once; Commit clears it too, so the destructor
// then does nothing.
void OutputFile::Discard() {
  if (temporary_.empty()) return;
  close(int(handle_));
  unlink(temporary_.c_str());
  Unregister(temporary_);
  temporary_.clear();
}

void OutputFile::WriteAt(uint64_t position, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = pwrite(int(handle_), p, size, off_t(position));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(target_, errno);
    p += n;
    size -= size_t(n);
    position += uint64_t(n);
  }
  // end_ tracks the furthest byte written, which Commit compares with position_.
  if (position > end_) end_ = position;
}

void OutputFile::Write(const void* data, size_t size) {
  WriteAt(position_, data, size);
  position_ += size;
}

// Nothing is written; a gap at the end is made by ftruncate in Commit, and a gap before later
// writes by pwrite at a higher offset.
void OutputFile::Skip(uint64_t size) { position_ += size; }

void OutputFile::Commit(uint64_t last_write_time, uint32_t attributes) {
  const int fd = int(handle_);
  // E.g. a 100-byte Write then a 4096-byte Skip leave end_ at 100 and position_ at 4196, so
  // ftruncate extends the file to 4196 with zeros.
  if (end_ < position_ && ftruncate(fd, off_t(position_)) != 0) Fail(target_, errno);
  // mkostemp creates the file as 0600; the usual 0666 less the umask is applied instead, and
  // attribute bit 0x1 clears every write bit.
  mode_t mode = 0666 & ~Umask();
  if (attributes & 0x1) mode &= ~0222;
  if (fchmod(fd, mode) != 0) Fail(target_, errno);
  if (last_write_time != 0) {
    int64_t seconds;
    uint32_t nanoseconds;
    UnixFromFileTime(last_write_time, &seconds, &nanoseconds);
    const struct timespec times[2] = {{seconds, long(nanoseconds)}, {seconds, long(nanoseconds)}};
    futimens(fd, times);  // a file system that cannot hold the time keeps its own
  }
  const int closed = close(fd);
  handle_ = -1;
  // errno is saved before unlink can change it; on failure the temporary file is removed and
  // unrecorded before throwing.
  if (closed != 0 || rename(temporary_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    unlink(temporary_.c_str());
    Unregister(temporary_);
    temporary_.clear();
    Fail(target_, error);
  }
  Unregister(temporary_);
  temporary_.clear();
}

// lstat is used so that a link in the way is refused rather than followed; an EEXIST from mkdir,
// as when another process made the folder, leads to a fresh lstat.
std::string MakeFoldersBelow(const std::string& root, const std::vector<std::string>& folders) {
  std::string path = root;
  for (const std::string& folder : folders) {
    path = JoinPath(path, folder);
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
      if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) Fail(path, errno);
      if (lstat(path.c_str(), &st) != 0) Fail(path, errno);
    }
    if (S_ISLNK(st.st_mode)) throw Failure(path + ": is a symbolic link, which extraction does not follow");
    if (!S_ISDIR(st.st_mode)) throw Failure(path + ": is in the way of a folder");
  }
  return path;
}

// Creates missing parents first by recursing on FolderOf; stat follows links here, unlike
// MakeFoldersBelow. FolderOf returns "/" and "." unchanged, which ends the recursion there.
void MakeFolder(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) throw Failure(path + ": is not a folder");
    return;
  }
  if (FolderOf(path) != path) MakeFolder(FolderOf(path));
  if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) Fail(path, errno);
}

bool IsLink(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool IsTerminal(int stream) { return isatty(stream) == 1; }

// Loops over short writes and retries on EINTR; any other error, or a zero write, ends it
// silently.
void WriteText(int stream, const std::string& utf8) {
  const char* p = utf8.data();
  size_t left = utf8.size();
  while (left > 0) {
    const ssize_t n = write(stream, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= size_t(n);
  }
}

// sa_flags stays 0, so interrupted calls are not restarted. SIGPIPE is included, so a closed
// output pipe also removes the temporaries.
void InstallInterruptCleanup() {
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(s, &action, nullptr);
}

}  // namespace ztpack
