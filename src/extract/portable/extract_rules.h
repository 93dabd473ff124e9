// The arithmetic of extracting one entry, kept apart from the file calls so
// that it can be checked everywhere: Wine keeps only some attribute bits.
#pragma once

#include <stdint.h>

namespace zt {

// The attribute bits a package may set on an extracted file.
constexpr uint32_t kAttributeMask = 0x1A7;  // read-only, hidden, system, archive, normal, temporary
constexpr uint32_t kReadOnly = 0x1;

// The attributes an extracted file ends with. Bits outside the mask that an
// existing file had stay; an existing read-only file stays read-only.
constexpr uint32_t MergeAttributes(bool existed, uint32_t old_attributes, uint32_t entry_attributes) {
  if (!existed) return entry_attributes & kAttributeMask;
  if (old_attributes & kReadOnly) {
    constexpr uint32_t kMaskButReadOnly = kAttributeMask & ~kReadOnly;
    return (old_attributes & ~kMaskButReadOnly) | (entry_attributes & kMaskButReadOnly) | kReadOnly;
  }
  return (old_attributes & ~kAttributeMask) | (entry_attributes & kAttributeMask);
}

// Progress bars run from 0 to 65535 and the scale is 65536, so a finished
// file reads 65536 (shown full). done * 65536 would wrap past 2^48 bytes;
// dropping low bits of both sides first keeps the ratio.
constexpr uint32_t kProgressScale = 65536;
inline uint32_t ProgressPosition(uint64_t done, uint64_t total) {
  while (total >> 47) {
    done >>= 1;
    total >>= 1;
  }
  return total ? uint32_t(done * kProgressScale / total) : 0;
}

}  // namespace zt
