#include "package/package.h"

#include <string.h>

#include "package/file_source.h"
#include "package/portable/package_verify.h"

namespace zt {

namespace {

// Collects verified entries into the Package's own storage.
class EntryLoader final : public EntrySink {
 public:
  EntryLoader(GrowableArray<PackageEntry>& entries, HeapBuffer& names) : entries_(entries), names_(names) {}

  bool Begin(uint32_t entry_count, const char* name_area, size_t name_area_size) override {
    entries_.Reset();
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
    entry.last_write_time.dwLowDateTime = DWORD(record.last_write_time);
    entry.last_write_time.dwHighDateTime = DWORD(record.last_write_time >> 32);
    return entries_.Append(static_cast<PackageEntry&&>(entry));
  }

 private:
  GrowableArray<PackageEntry>& entries_;
  HeapBuffer& names_;
};

}  // namespace

int Package::OpenPackage(const char* path) {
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
  EntryLoader loader(entries_, names_);
  const PackageReport report = VerifyPackage(source, loader);
  if (report.check != PackageCheck::kOk) {
    Close();
    return kFailed;
  }
  file_ = static_cast<UniqueHandle&&>(file);
  entry_count_ = report.header.entry_count;
  total_data_size_ = report.header.data_size;
  return kOk;
}

void Package::Close() {
  entries_.Reset();
  names_.Reset();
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
  if (!source.Seek(entry->offset)) return kFailed;
  const DWORD size = DWORD(entry->size);
  UniqueGlobal memory(GlobalAlloc(GMEM_FIXED, size));
  if (!memory) return kFailed;
  if (source.Read(memory.get(), size) != size) return kFailed;
  *block = memory.release();
  *count = size;
  return kOk;
}

int Package::EntryName(uint32_t index, char* buffer, uint32_t capacity) const {
  if (capacity == 0) return kFailed;
  if (index >= entries_.size()) {
    buffer[0] = '\0';
    return kFailed;
  }
  lstrcpynA(buffer, entries_[index].name, int(capacity));
  return kOk;
}

}  // namespace zt
