// A package source over a Win32 file handle.
#pragma once

#include <windows.h>

#include "package/portable/package_verify.h"

namespace zt {

class FileSource final : public PackageSource {
 public:
  explicit FileSource(HANDLE file) : file_(file) {}

  bool Size(uint64_t* size) override {
    DWORD high = 0;
    SetLastError(NO_ERROR);
    const DWORD low = GetFileSize(file_, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return false;
    *size = uint64_t(high) << 32 | low;
    return true;
  }

  // SetFilePointer rather than its Ex form: the older platform lacks that.
  bool Seek(uint64_t position) override {
    LONG high = LONG(position >> 32);
    SetLastError(NO_ERROR);
    const DWORD low = SetFilePointer(file_, LONG(DWORD(position)), &high, FILE_BEGIN);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return false;
    return (uint64_t(DWORD(high)) << 32 | low) == position;
  }

  uint32_t Read(void* buffer, uint32_t size) override {
    DWORD got = 0;
    if (!ReadFile(file_, buffer, size, &got, nullptr)) return 0;
    return got;
  }

 private:
  HANDLE file_;
};

}  // namespace zt
