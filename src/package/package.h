// The package subsystem: the package format and its one verification
// (portable/, shared with ztpack and the fuzzer), and the installer's reader
// of the package appended to it. It knows nothing of extraction, settings,
// registration or windows.
//
// Package: opened and verified once at start, then read entry by entry.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "base/portable/heap_buffer.h"
#include "base/portable/result.h"
#include "base/win_handles.h"
#include "package/portable/package_format.h"

namespace zt {

// The installer splits stored names in the machine's ANSI code page, the
// way its file calls read them (see package/portable/entry_name.h).
inline bool IsAnsiLeadByte(unsigned char byte) { return IsDBCSLeadByte(byte) != FALSE; }

struct PackageEntry {
  const char* name;  // code page 932, owned by the Package
  uint32_t attributes;
  // Of the contents: in the file for a stored package, in the unpacked
  // stream for a compressed one (read both through ContentReader).
  uint64_t offset;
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
  int OpenPackage(const wchar_t* path);
  // Case-insensitive lookups in the current code page; the first match wins.
  bool ContainsEntry(const char* name) const;
  // The caller owns the block and releases it with GlobalFree. On failure
  // *block is null and *count untouched.
  int ReadEntryToMemory(const char* name, HGLOBAL* block, DWORD* count);
  uint32_t EntryCount() const { return uint32_t(entries_.size()); }
  // Copies at most capacity - 1 bytes of the name; an empty string and
  // kFailed for an index past the end.
  int EntryName(uint32_t index, char* buffer, uint32_t capacity) const;

  const PackageEntry* begin() const { return entries_.begin(); }
  const PackageEntry* end() const { return entries_.end(); }
  HANDLE file() const { return file_.get(); }
  uint32_t entry_count() const { return entry_count_; }
  // Of all entries' contents as they are installed.
  uint64_t total_data_size() const { return total_data_size_; }
  // A compressed package's blocks, and where their packed bytes begin.
  bool compressed() const { return compressed_; }
  const BlockRecord* blocks() const { return blocks_.begin(); }
  uint32_t block_count() const { return uint32_t(blocks_.size()); }
  uint64_t data_start() const { return data_start_; }

 private:
  int Open(UniqueHandle file);
  const PackageEntry* FindEntry(const char* name) const;
  void Close();

  UniqueHandle file_;
  GrowableArray<PackageEntry> entries_;
  HeapBuffer names_;
  GrowableArray<BlockRecord> blocks_;
  uint32_t entry_count_ = 0;
  uint64_t total_data_size_ = 0;
  uint64_t data_start_ = 0;
  bool compressed_ = false;
};

}  // namespace zt
