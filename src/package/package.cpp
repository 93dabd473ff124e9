/*
 * Opens and verifies a package file, keeping its entries, name text and block records in the
 * Package. VerifyPackage drives EntryLoader, which fills that storage. The file handle and header
 * fields are kept only after the whole package passes. Entries are later found by name with a
 * case-insensitive linear scan and read whole into a global memory block, through the unpacked
 * stream for a compressed package.
 */
#include "package/package.h"

#include <string.h>

#include "package/file_source.h"
#include "package/portable/package_verify.h"
#include "package/portable/unpacked_stream.h"

namespace zt {

namespace {

// Collects verified entries into the Package's own storage.
class EntryLoader final : public EntrySink {
 public:
  EntryLoader(GrowableArray<PackageEntry>& entries, HeapBuffer& names, GrowableArray<BlockRecord>& blocks)
      : entries_(entries), names_(names), blocks_(blocks) {}

  bool KeepsBlocks() const override { return true; }
  bool BeginBlocks(uint32_t block_count) override {
    blocks_.Reset();
    return blocks_.Reserve(block_count);
  }
  bool AddBlock(const BlockRecord& block) override { return blocks_.Append(BlockRecord(block)); }

  bool Begin(uint32_t entry_count, const char* name_area, size_t name_area_size) override {
    entries_.Reset();
    // The name area is copied together with one byte past its size. Each entry's name points into
    // this one buffer, which is allocated only here, before any entry is added.
    if (!entries_.Reserve(entry_count) || !names_.Allocate(name_area_size + 1)) return false;
    memcpy(names_.data(), name_area, name_area_size + 1);
    return true;
  }

  bool Add(const EntryRecord& record) override {
    PackageEntry entry;
    entry.name = reinterpret_cast<const char*>(names_.data()) + record.name_offset;
    entry.attributes = record.attributes;
    entry.offset = record.offset;
    entry.size = record.size;
    // The 64-bit tick count is split into FILETIME's low and high halves.
    entry.last_write_time.dwLowDateTime = DWORD(record.last_write_time);
    entry.last_write_time.dwHighDateTime = DWORD(record.last_write_time >> 32);
    return entries_.Append(static_cast<PackageEntry&&>(entry));
  }

 private:
  GrowableArray<PackageEntry>& entries_;
  HeapBuffer& names_;
  GrowableArray<BlockRecord>& blocks_;
};

}  // namespace

int Package::OpenPackage(const char* path) {
  // A second open fails without touching the package already open.
  if (file_) return kFailed;
  return Open(UniqueHandle(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_SEQUENTIAL_SCAN, nullptr)));
}

int Package::OpenPackage(const wchar_t* path) {
  if (file_) return kFailed;
  return Open(UniqueHandle(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_SEQUENTIAL_SCAN, nullptr)));
}

int Package::Open(UniqueHandle file) {
  if (!file) return kFailed;

  FileSource source(file.get());
  EntryLoader loader(entries_, names_, blocks_);
  const PackageReport report = VerifyPackage(source, loader);
  // On failure the loader may have filled part of the storage, and Close clears it; the handle is
  // not kept in file_.
  if (report.check != PackageCheck::kOk) {
    Close();
    return kFailed;
  }
  file_ = static_cast<UniqueHandle&&>(file);
  entry_count_ = report.header.entry_count;
  compressed_ = report.header.version == kPackageVersion2;
  // For a compressed package the data size is the unpacked total that the verification reports,
  // and for a stored one it is the header's data size.
  total_data_size_ = compressed_ ? report.unpacked_size : report.header.data_size;
  data_start_ = report.data_start;
  return kOk;
}

void Package::Close() {
  entries_.Reset();
  names_.Reset();
  blocks_.Reset();
  file_.reset();
}

const PackageEntry* Package::FindEntry(const char* name) const {
  for (const PackageEntry& entry : entries_) {
    if (lstrcmpiA(entry.name, name) == 0) return &entry;
  }
  return nullptr;
}

bool Package::ContainsEntry(const char* name) const { return FindEntry(name) != nullptr; }

int Package::ReadEntryToMemory(const char* name, HGLOBAL* block, DWORD* count) {
  *block = nullptr;
  const PackageEntry* entry = FindEntry(name);
  // A 32-bit process cannot hold an entry of 4 GiB or more in one block.
  if (!entry || entry->size > 0xFFFFFFFFu) return kFailed;
  FileSource source(file_.get());
  const DWORD size = DWORD(entry->size);
  UniqueGlobal memory(GlobalAlloc(GMEM_FIXED, size));
  if (!memory) return kFailed;
  // Compressed contents are decoded from the block stream that begins at data_start. Stored
  // contents are read straight from the entry's offset and must arrive in full.
  if (compressed_) {
    if (!ReadUnpacked(source, data_start_, blocks(), block_count(), entry->offset, size, memory.get())) return kFailed;
  } else if (!source.Seek(entry->offset) || source.Read(memory.get(), size) != size) {
    return kFailed;
  }
  *block = memory.release();
  *count = size;
  return kOk;
}

int Package::EntryName(uint32_t index, char* buffer, uint32_t capacity) const {
  // A zero capacity fails before anything is written, since not even the terminator fits. An index
  // past the end leaves an empty string in the buffer.
  if (capacity == 0) return kFailed;
  if (index >= entries_.size()) {
    buffer[0] = '\0';
    return kFailed;
  }
  lstrcpynA(buffer, entries_[index].name, int(capacity));
  return kOk;
}

}  // namespace zt
