#include "extract/extract_entry.h"

#include "base/folders.h"
#include "extract/portable/extract_rules.h"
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

namespace {

// Most entries land in a folder that exists: its folders are made only
// when the first try says the path is missing.
HANDLE CreateNewFile(const char* target) {
  const auto create = [target] {
    return CreateFileA(target, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  };
  HANDLE file = create();
  if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PATH_NOT_FOUND &&
      EnsureParentDirectories(target) == kOk) {
    file = create();
  }
  return file;
}

// The bytes written; fewer than size when a quit, a short read or a short
// write stopped the copy.
uint64_t CopyPieces(HANDLE file, ContentReader& contents, uint64_t size, CopyProgress& progress) {
  static_assert(kCopyPieceSize <= 65536, "the copy buffer lives on the stack");
  uint8_t buffer[kCopyPieceSize];
  uint64_t written = 0;
  while (written < size) {
    if (progress.StopRequested()) break;
    const uint64_t left = size - written;
    const DWORD piece = left < kCopyPieceSize ? DWORD(left) : kCopyPieceSize;
    const DWORD got = contents.Read(buffer, piece);
    if (got == 0) break;
    DWORD put = 0;
    if (!WriteFile(file, buffer, got, &put, nullptr)) put = 0;
    written += put;
    progress.Copied(written, size);
    if (put != piece) break;
    Sleep(0);
  }
  return written;
}

}  // namespace

int ExtractEntry(const char* target, ContentReader& contents, const PackageEntry& entry, CopyProgress& progress,
                 TargetUse use) {
  const uint64_t size = entry.size;
  progress.Copied(0, size);
  if (!contents.Seek(entry.offset)) return kFailed;

  if (use == TargetUse::kNewFileOnly) {
    uint64_t written = 0;
    {
      UniqueHandle file(CreateNewFile(target));
      if (!file) return kNotCreated;
      written = CopyPieces(file.get(), contents, size, progress);
    }
    if (written != size) return kFailed;
    // A new file has the archive bit only: the call is needed for others.
    const DWORD attributes = MergeAttributes(false, 0, entry.attributes);
    if (attributes != FILE_ATTRIBUTE_ARCHIVE) SetFileAttributesA(target, attributes);
    return kOk;
  }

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
    written = CopyPieces(file.get(), contents, size, progress);
    // Cuts a longer existing file to what was written.
    SetEndOfFile(file.get());
  }
  if (written != size) return kFailed;

  restore.Dismiss();
  SetFileAttributesA(target, MergeAttributes(existed, old_attributes, entry.attributes));
  return kOk;
}

}  // namespace zt
