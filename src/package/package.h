// The package appended to the running installer: opened and verified once
// at start, then read entry by entry. It also carries the state of the
// extraction run that works through it.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "base/portable/heap_buffer.h"
#include "base/win_handles.h"

namespace zt {

constexpr int kOk = 0;
constexpr int kFailed = -1;
// Fixed text fields hold at most this many bytes and their terminator.
constexpr int kTextCapacity = 4096;

struct PackageEntry {
  const char* name;  // code page 932, owned by the Package
  uint32_t attributes;
  uint64_t offset;  // absolute position of the contents in the package file
  uint64_t size;
  FILETIME last_write_time;  // UTC
};

class Package {
 public:
  Package() = default;
  ~Package() = default;
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;

  // Opens the file, verifies the whole package and loads its entries.
  // Fails, leaving the object closed, on any damage; fails at once when a
  // package is already open.
  int OpenPackage(const char* path);
  // Case-insensitive lookups in the current code page; the first match wins.
  bool ContainsEntry(const char* name) const;
  // The caller owns the block and releases it with GlobalFree. On failure
  // *block is null and *count untouched.
  int ReadEntryToMemory(const char* name, HGLOBAL* block, DWORD* count);
  uint32_t EntryCount() const { return uint32_t(entries_.size()); }
  // Copies at most capacity - 1 bytes of the name; an empty string and
  // kFailed for an index past the end.
  int EntryName(uint32_t index, char* buffer, uint32_t capacity) const;
  // Refuses (kFailed, nothing changed) a folder that does not fit.
  int SetDestination(const char* folder);

  const PackageEntry* begin() const { return entries_.begin(); }
  const PackageEntry* end() const { return entries_.end(); }
  const char* destination() const { return destination_; }
  HANDLE file() const { return file_.get(); }
  uint32_t entry_count() const { return entry_count_; }
  uint64_t total_data_size() const { return total_data_size_; }

  // Creates the hidden progress window on the calling thread, which must
  // run a message loop for it; owner receives its cancel command. kFailed,
  // and nothing made, when an owner was recorded before.
  int CreateProgressWindow(HWND owner);
  // Writes every entry but the one named skip_name into the destination,
  // asking before it replaces a file. kOk also when a waiting quit request
  // stopped the run; kFailed when an entry could not be written, or when its
  // name leaves the destination or makes a path longer than MAX_PATH.
  int ExtractAll(const char* skip_name);
  // 1 to write the entry over the existing file, 0 to keep the file. May
  // ask the user, and then keeps the answer for the next files.
  int DecideOverwrite(const char* path, FILETIME existing_time, uint64_t existing_size, FILETIME entry_time,
                      uint64_t entry_size);

  // Run state of the extraction, touched only by the thread that runs it.
  HWND owner_window = nullptr;
  UniqueWindow progress_window;
  uint32_t overwrite_mode = 0;
  uint64_t bytes_done = 0;

 private:
  const PackageEntry* FindEntry(const char* name) const;
  void Close();

  UniqueHandle file_;
  GrowableArray<PackageEntry> entries_;
  HeapBuffer names_;
  uint32_t entry_count_ = 0;
  uint64_t total_data_size_ = 0;
  char destination_[kTextCapacity] = {};
};

}  // namespace zt
