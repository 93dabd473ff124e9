#include "extract/extract_entry.h"

#include "base/folders.h"
#include "extract/portable/extract_rules.h"
#include "package/file_source.h"
#include "package/portable/package_format.h"

namespace zt {

namespace {

// An existing read-only target has that bit cleared for the copy; this
// puts its old attributes back unless the copy succeeds.
class ReadOnlyGuard {
 public:
  ReadOnlyGuard(const char* path, DWORD old_attributes) : path_(path), old_(old_attributes) {}
  ~ReadOnlyGuard() {
    if (path_) SetFileAttributesA(path_, old_);
  }
  void Dismiss() { path_ = nullptr; }

 private:
  const char* path_;
  DWORD old_;
};

}  // namespace

// Filtered on WM_QUIT because the platform hands out a quit only after every
// other posted message, so an unfiltered peek could miss one behind them.
bool QuitRequested() {
  MSG message;
  return PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != 0;
}

int ExtractEntry(const char* target, HANDLE package_file, const PackageEntry& entry, CopyProgress& progress) {
  const uint64_t size = entry.size;
  progress.Copied(0, size);

  FileSource source(package_file);
  if (!source.Seek(entry.offset)) return kFailed;

  // The attributes query, unlike a directory search, takes no wildcards from
  // the entry's name.
  const DWORD old_attributes = GetFileAttributesA(target);
  const bool existed = old_attributes != INVALID_FILE_ATTRIBUTES;
  const bool was_read_only = existed && (old_attributes & kReadOnly);
  if (was_read_only && !SetFileAttributesA(target, old_attributes & ~kReadOnly)) return kFailed;
  ReadOnlyGuard restore(was_read_only ? target : nullptr, old_attributes);

  EnsureParentDirectories(target);
  uint64_t written = 0;
  {
    UniqueHandle file(
        CreateFileA(target, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return kFailed;

    static_assert(kCopyPieceSize <= 65536, "the copy buffer lives on the stack");
    uint8_t buffer[kCopyPieceSize];
    while (written < size) {
      if (QuitRequested()) break;
      const uint64_t left = size - written;
      const DWORD piece = left < kCopyPieceSize ? DWORD(left) : kCopyPieceSize;
      const DWORD got = source.Read(buffer, piece);
      if (got == 0) break;
      DWORD put = 0;
      if (!WriteFile(file.get(), buffer, got, &put, nullptr)) put = 0;
      written += put;
      progress.Copied(written, size);
      if (put != piece) break;  // a short read or a short write
      Sleep(0);
    }
    // Cuts a longer existing file to what was written.
    SetEndOfFile(file.get());
  }
  if (written != size) return kFailed;

  restore.Dismiss();
  SetFileAttributesA(target, MergeAttributes(existed, old_attributes, entry.attributes));
  return kOk;
}

}  // namespace zt
