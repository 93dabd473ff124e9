/*
 * Implements ztpack's file and console layer on Windows. Every path arrives as UTF-8 and is turned
 * into an absolute wide long-path form before each system call, and each system error becomes a
 * Failure that carries the path and the system's message. InputFile reads through one handle.
 * OutputFile writes to a fresh temporary name beside its target, and Commit renames that file over
 * the target. Each open temporary sits in a fixed slot table so that the console handler installed
 * by InstallInterruptCleanup can delete it; Commit and Discard take it out again. Console output
 * goes out as UTF-16, while files and pipes get UTF-8 bytes.
 */
#include <windows.h>

#include "ztpack/platform.h"
#include "ztpack/temporary_names.h"
#include "ztpack/text.h"

namespace ztpack {

namespace {

// Works in two passes: the first call, with no buffer, returns the UTF-16 length, and the second
// fills a string of exactly that size. Empty input returns early because a zero length would make
// the call fail.
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring wide(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), &wide[0], n);
  return wide;
}

// Strict: false for names with unpaired surrogates, which UTF-8 cannot hold.
bool Narrow(const std::wstring& wide, std::string* utf8) {
  // Cleared first, so a false result leaves an empty string rather than an earlier value.
  utf8->clear();
  if (wide.empty()) return true;
  const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), int(wide.size()), nullptr, 0,
                                    nullptr, nullptr);
  // With WC_ERR_INVALID_CHARS, an unpaired surrogate makes the sizing call return 0, which is
  // reported here as false.
  if (n <= 0) return false;
  utf8->assign(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), int(wide.size()), &(*utf8)[0], n, nullptr,
                      nullptr);
  return true;
}

// The long-path form, so that deep source trees are not cut at MAX_PATH.
std::wstring LongPath(const std::string& path) {
  const std::wstring wide = Wide(path);
  // The sizing call counts the terminating null, while the filling call returns the length without
  // it, so the resize drops the null. When the sizing call fails, the plain wide path is returned
  // unchanged.
  const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return wide;
  std::wstring full(n, L'\0');
  full.resize(GetFullPathNameW(wide.c_str(), n, &full[0], nullptr));
  // For example, C:\src\a becomes \\?\C:\src\a, \\server\share\x becomes \\?\UNC\server\share\x,
  // and a path that already has the prefix is kept as it is.
  if (full.compare(0, 4, L"\\\\?\\") == 0) return full;
  if (full.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// Asks the system for an English message and strips the trailing CR, LF and periods so that it
// reads well after "path: ". If there is no text, or the text cannot be narrowed, the result is
// "error N" with the numeric code.
std::string Reason(DWORD error) {
  wchar_t* text = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 error, MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason;
  if (text) {
    Narrow(text, &reason);
    LocalFree(text);
  }
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) reason.pop_back();
  return reason.empty() ? "error " + std::to_string(error) : reason;
}

[[noreturn]] void Fail(const std::string& path, DWORD error) { throw Failure(path + ": " + Reason(error)); }

// Joins the two halves of a FILETIME into one 64-bit count. For example, high 1 and low 5 give
// 4294967301.
uint64_t Ticks(const FILETIME& t) { return uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime; }

// A directory attribute gives kFolder and anything else gives kFile. The file is writable exactly
// when it lacks the read-only attribute.
FileStatus FromInformation(const BY_HANDLE_FILE_INFORMATION& info) {
  FileStatus status;
  status.kind = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? FileStatus::kFolder : FileStatus::kFile;
  status.size = uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  status.last_write_time = Ticks(info.ftLastWriteTime);
  status.writable = !(info.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
  return status;
}

// Opens for attribute queries only; follows links.
HANDLE OpenForQuery(const std::string& path) {
  // FILE_FLAG_BACKUP_SEMANTICS is what lets a folder be opened at all. The wide sharing flags keep
  // the open from failing when another process has the file open.
  return CreateFileW(LongPath(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Temporary files to remove when the console is interrupted. The handler
// runs on a thread of its own: the files are open with delete sharing, so
// DeleteFileW marks them and they go when the process ends.
constexpr int kCleanupSlots = 4;
// Fixed arrays mean the handler thread never allocates. Each slot holds 32768 wide characters, the
// longest long path plus its terminator, and a leading null marks a slot as free.
wchar_t g_cleanup[kCleanupSlots][32768];

// Takes the first free slot. When all four slots are busy, or the path is too long, nothing is
// recorded and that file is not removed on an interrupt.
void Register(const std::wstring& path) {
  for (auto& slot : g_cleanup) {
    if (slot[0] == L'\0' && path.size() < 32767) {
      lstrcpyW(slot, path.c_str());
      return;
    }
  }
}

// Clears every slot that holds the path.
void Unregister(const std::wstring& path) {
  for (auto& slot : g_cleanup) {
    if (path == slot) slot[0] = L'\0';
  }
}

// Returning FALSE passes the event on to the next handler, which by default ends the process.
BOOL WINAPI OnConsoleEvent(DWORD) {
  for (auto& slot : g_cleanup) {
    if (slot[0] != L'\0') DeleteFileW(slot);
  }
  return FALSE;
}

}  // namespace

// FindExInfoBasic skips short names, and the large fetch flag batches the reads. A name that
// cannot be narrowed is kept as ASCII with '?' for the rest and marked with a problem, with its
// status left at the default. A link is checked through StatPath, which follows it, so the status
// describes the link's target. Every other entry takes its status straight from the find data,
// without opening the file.
std::vector<FolderItem> ListFolder(const std::string& folder) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW((LongPath(folder) + L"\\*").c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) Fail(folder, GetLastError());
  std::vector<FolderItem> items;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    FolderItem item;
    if (!Narrow(name, &item.name)) {
      for (wchar_t c : name) item.name += c < 0x80 ? char(c) : '?';
      item.problem = "its name is not valid UTF-16";
      items.push_back(item);
      continue;
    }
    if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      item.is_link = true;
      std::string error;
      item.status = StatPath(JoinPath(folder, item.name), &error);
      if (item.status.kind == FileStatus::kMissing) item.problem = "it is a link that leads nowhere (" + error + ")";
    } else {
      item.status.kind = found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? FileStatus::kFolder : FileStatus::kFile;
      item.status.size = uint64_t(found.nFileSizeHigh) << 32 | found.nFileSizeLow;
      item.status.last_write_time = Ticks(found.ftLastWriteTime);
      item.status.writable = !(found.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
    }
    items.push_back(item);
  } while (FindNextFileW(search, &found));
  // The error is read before FindClose can overwrite it. ERROR_NO_MORE_FILES is the normal way the
  // search ends.
  const DWORD error = GetLastError();
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES) Fail(folder, error);
  return items;
}

// On any failure this returns a default FileStatus, which ListFolder treats as kMissing. The
// reason is captured before CloseHandle can change the last error.
FileStatus StatPath(const std::string& path, std::string* error) {
  HANDLE file = OpenForQuery(path);
  BY_HANDLE_FILE_INFORMATION info;
  if (file == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file, &info)) {
    if (error) *error = Reason(GetLastError());
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return FileStatus();
  }
  CloseHandle(file);
  return FromInformation(info);
}

// The volume serial number and the file index name the folder itself, so two paths or links that
// lead to the same folder give the same string, such as "1234:0:5678". When the folder cannot be
// queried, the path itself is used as the identity.
std::string FolderIdentity(const std::string& folder) {
  HANDLE file = OpenForQuery(folder);
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &info);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  if (!ok) return folder;
  return std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(info.nFileIndexHigh) + ":" +
         std::to_string(info.nFileIndexLow);
}

// Follows links to the final normalized path. The result is "" when the path cannot be opened,
// when the query returns 0 characters, or when the name cannot be narrowed.
std::string ResolvedPath(const std::string& path) {
  HANDLE file = OpenForQuery(path);
  if (file == INVALID_HANDLE_VALUE) return "";
  std::wstring resolved(32768, L'\0');
  resolved.resize(GetFinalPathNameByHandleW(file, &resolved[0], DWORD(resolved.size()), FILE_NAME_NORMALIZED));
  CloseHandle(file);
  // The long-path prefix it comes with is for calls, not for people.
  if (resolved.compare(0, 8, L"\\\\?\\UNC\\") == 0) resolved = L"\\\\" + resolved.substr(8);
  else if (resolved.compare(0, 4, L"\\\\?\\") == 0) resolved = resolved.substr(4);
  std::string utf8;
  return Narrow(resolved, &utf8) ? utf8 : "";
}

// No backslash is added after a trailing separator or a drive colon. For example, "C:" and "x"
// give "C:x", while "a" and "b" give "a\b".
std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  return last == '\\' || last == '/' || last == ':' ? folder + name : folder + "\\" + name;
}

// For example, "a\b.txt" gives "a", "\x" gives "\", "C:\x" gives "C:\", and "x" gives ".". A root
// keeps its separator.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) return ".";
  return slash == 0 || (slash == 2 && path[1] == ':') ? path.substr(0, slash + 1) : path.substr(0, slash);
}

// Both paths are made absolute first, and the root gets a trailing backslash so that C:\ab is not
// seen as inside C:\a. The comparison ignores case. The path must be strictly longer than the
// prefix, so the root itself gives "". For example, root C:\src and path C:\Src\a\b.txt give
// "a/b.txt".
std::string PathInside(const std::string& root, const std::string& path) {
  const std::wstring full_root = LongPath(root);
  const std::wstring full = LongPath(path);
  std::wstring prefix = full_root;
  if (prefix.back() != L'\\') prefix += L'\\';
  if (full.size() <= prefix.size() ||
      CompareStringOrdinal(full.c_str(), int(prefix.size()), prefix.c_str(), int(prefix.size()), TRUE) != CSTR_EQUAL) {
    return "";
  }
  std::string inside;
  if (!Narrow(full.substr(prefix.size()), &inside)) return "";
  for (char& c : inside) {
    if (c == '\\') c = '/';
  }
  return inside;
}

std::string ProgramFolder() {
  std::wstring path(32768, L'\0');
  path.resize(GetModuleFileNameW(nullptr, &path[0], DWORD(path.size())));
  std::string utf8;
  Narrow(path, &utf8);
  return FolderOf(utf8);
}

// The buffer is sized from the handle, then trimmed to the bytes ReadFull actually got, in case
// the file shrank in between.
std::string ReadWholeFile(const std::string& path) {
  InputFile file(path);
  uint64_t size = 0;
  if (!file.Size(&size)) Fail(path, GetLastError());
  std::string bytes(size_t(size), '\0');
  bytes.resize(file.ReadFull(&bytes[0], bytes.size()));
  return bytes;
}

InputFile::InputFile(const std::string& path) : path_(path) {
  // Full sharing lets other readers, writers and deleters keep working while this file is open. A
  // failed open throws, so a constructed InputFile always holds a handle.
  HANDLE file = CreateFileW(LongPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) Fail(path, GetLastError());
  handle_ = reinterpret_cast<intptr_t>(file);
}

InputFile::~InputFile() { CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

bool InputFile::Size(uint64_t* size) {
  LARGE_INTEGER value;
  if (!GetFileSizeEx(reinterpret_cast<HANDLE>(handle_), &value)) return false;
  *size = uint64_t(value.QuadPart);
  return true;
}

// Succeeds only when the pointer lands exactly on the requested position.
bool InputFile::Seek(uint64_t position) {
  LARGE_INTEGER to, reached;
  to.QuadPart = LONGLONG(position);
  return SetFilePointerEx(reinterpret_cast<HANDLE>(handle_), to, &reached, FILE_BEGIN) &&
         uint64_t(reached.QuadPart) == position;
}

// Gives the 32-bit callers a count and returns 0 on a read error, the same as at end of file.
uint32_t InputFile::Read(void* buffer, uint32_t size) {
  try {
    return uint32_t(ReadFull(buffer, size));
  } catch (const Failure&) {
    return 0;
  }
}

// Loops because ReadFile may return fewer bytes than asked for. A read of zero means end of file,
// so a result smaller than size happens only at the end.
size_t InputFile::ReadFull(void* buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(handle_), static_cast<char*>(buffer) + done, DWORD(size - done), &got,
                  nullptr)) {
      Fail(path_, GetLastError());
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

FileStatus InputFile::Status() {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(handle_), &info)) Fail(path_, GetLastError());
  return FromInformation(info);
}

OutputFile::OutputFile(const std::string& target) : target_(target) {
  // CREATE_NEW never reuses an existing file. ERROR_FILE_EXISTS moves on to the next name, so up
  // to 102 names are tried, attempts 0 to 101. Any other error, or the last attempt, fails and
  // names the target's folder. DELETE access together with FILE_SHARE_DELETE lets the interrupt
  // handler's DeleteFileW mark the file while it is still open.
  for (unsigned attempt = 0;; ++attempt) {
    const std::string name = WindowsTemporaryName(target, GetCurrentProcessId(), attempt);
    HANDLE file = CreateFileW(LongPath(name).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      temporary_ = name;
      handle_ = reinterpret_cast<intptr_t>(file);
      Register(LongPath(name));
      return;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS || attempt > 100) Fail(FolderOf(target), error);
  }
}

OutputFile::~OutputFile() { Discard(); }

// The empty temporary_ makes repeat calls do nothing. Commit clears it too, so the destructor
// never closes an already closed handle.
void OutputFile::Discard() {
  if (temporary_.empty()) return;
  CloseHandle(reinterpret_cast<HANDLE>(handle_));
  DeleteFileW(LongPath(temporary_).c_str());
  Unregister(LongPath(temporary_));
  temporary_.clear();
}

// The OVERLAPPED offsets place each piece at its own position. Pieces are capped at 1 GiB so each
// one fits in a DWORD, and end_ records the highest byte written.
void OutputFile::WriteAt(uint64_t position, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    OVERLAPPED at = {};
    at.Offset = DWORD(position);
    at.OffsetHigh = DWORD(position >> 32);
    const DWORD piece = size > (1u << 30) ? (1u << 30) : DWORD(size);
    DWORD written = 0;
    if (!WriteFile(reinterpret_cast<HANDLE>(handle_), p, piece, &written, &at) || written == 0) {
      Fail(target_, GetLastError());
    }
    p += written;
    size -= written;
    position += written;
  }
  if (position > end_) end_ = position;
}

// position_ is a separate sequential cursor, and calls to WriteAt do not move it.
void OutputFile::Write(const void* data, size_t size) {
  WriteAt(position_, data, size);
  position_ += size;
}

// Leaves a gap. If the last step is a skip, Commit extends the file to cover it.
void OutputFile::Skip(uint64_t size) { position_ += size; }

// The steps run in this order: extend the file, set the time (0 keeps the current one), close the
// handle, clear read-only on any target, rename over the target, then apply the attributes (0
// leaves them). For example, writing 10 bytes and then Skip(6) leaves position_ at 16 and end_ at
// 10, so the file is set to 16 bytes. If the rename fails, the temporary is deleted and temporary_
// is cleared before the throw, so the destructor does nothing more.
void OutputFile::Commit(uint64_t last_write_time, uint32_t attributes) {
  HANDLE file = reinterpret_cast<HANDLE>(handle_);
  if (end_ < position_) {
    LARGE_INTEGER to;
    to.QuadPart = LONGLONG(position_);
    if (!SetFilePointerEx(file, to, nullptr, FILE_BEGIN) || !SetEndOfFile(file)) Fail(target_, GetLastError());
  }
  if (last_write_time != 0) {
    FILETIME time;
    time.dwLowDateTime = DWORD(last_write_time);
    time.dwHighDateTime = DWORD(last_write_time >> 32);
    SetFileTime(file, nullptr, nullptr, &time);
  }
  CloseHandle(file);
  const std::wstring from = LongPath(temporary_);
  const std::wstring to = LongPath(target_);
  // A read-only file in the way cannot be replaced until it is writable.
  const DWORD old = GetFileAttributesW(to.c_str());
  if (old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_READONLY)) {
    SetFileAttributesW(to.c_str(), old & ~FILE_ATTRIBUTE_READONLY);
  }
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    const DWORD error = GetLastError();
    DeleteFileW(from.c_str());
    Unregister(from);
    temporary_.clear();
    Fail(target_, error);
  }
  Unregister(from);
  temporary_.clear();
  if (attributes != 0) SetFileAttributesW(to.c_str(), attributes);
}

// The root itself is not checked. Each component in turn is created if it is missing; an existing
// link is refused, and anything other than a folder is reported as in the way.
// ERROR_ALREADY_EXISTS is accepted in case the folder appeared in the meantime. The attributes are
// read again after creation so the checks apply to what is actually there.
std::string MakeFoldersBelow(const std::string& root, const std::vector<std::string>& folders) {
  std::string path = root;
  for (const std::string& folder : folders) {
    path = JoinPath(path, folder);
    const std::wstring wide = LongPath(path);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      if (!CreateDirectoryW(wide.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) Fail(path, GetLastError());
      attributes = GetFileAttributesW(wide.c_str());
    }
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      throw Failure(path + ": is a link, which extraction does not follow");
    }
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      throw Failure(path + ": is in the way of a folder");
    }
  }
  return path;
}

// Creates the parents first, recursively. The recursion stops where FolderOf returns the path
// itself, as with "C:\", or returns ".". For example, "out\a\b" creates out, then out\a, then
// out\a\b. Unlike MakeFoldersBelow, this does not refuse links.
void MakeFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(LongPath(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) throw Failure(path + ": is not a folder");
    return;
  }
  const std::string parent = FolderOf(path);
  if (parent != path && parent != ".") MakeFolder(parent);
  if (!CreateDirectoryW(LongPath(path).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    Fail(path, GetLastError());
  }
}

// Does not follow the path: any reparse point counts as a link.
bool IsLink(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(LongPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Stream 1 means standard output and any other value means standard error. GetConsoleMode succeeds
// only on a console handle.
bool IsTerminal(int stream) {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(stream == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE), &mode) != 0;
}

void WriteText(int stream, const std::string& utf8) {
  HANDLE handle = GetStdHandle(stream == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  DWORD mode, written;
  if (GetConsoleMode(handle, &mode)) {
    // A console shows UTF-16; its code page would garble UTF-8 bytes.
    const std::wstring wide = Wide(utf8);
    WriteConsoleW(handle, wide.data(), DWORD(wide.size()), &written, nullptr);
    return;
  }
  // Files and pipes get UTF-8 bytes, as from the Linux build.
  for (size_t done = 0; done < utf8.size(); done += written) {
    // Stops silently on an error or on a write that makes no progress.
    if (!WriteFile(handle, utf8.data() + done, DWORD(utf8.size() - done), &written, nullptr) || written == 0) return;
  }
}

void InstallInterruptCleanup() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

}  // namespace ztpack
