// A package source over bytes in memory, for tests, the fuzzer and tools.
#pragma once

#include <string.h>

#include "package/portable/package_verify.h"

namespace zt {

// Keeps only the pointer, not a copy, so the bytes must outlive the source.
class MemorySource final : public PackageSource {
 public:
  MemorySource(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}

  bool Size(uint64_t* size) override {
    *size = size_;
    return true;
  }
  bool Seek(uint64_t position) override {
    // Seeking to exactly size_ is allowed: that is the end, where Read then returns 0.
    if (position > size_) return false;
    position_ = size_t(position);
    return true;
  }
  uint32_t Read(void* buffer, uint32_t size) override {
    // Reads are clamped to the bytes left, so a read past the end returns a short count; e.g.
    // size_ 10, position_ 8, size 4 copies 2.
    const size_t n = size < size_ - position_ ? size : size_ - position_;
    memcpy(buffer, data_ + position_, n);
    position_ += n;
    return uint32_t(n);
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

}  // namespace zt
