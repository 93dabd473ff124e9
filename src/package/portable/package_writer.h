// Producing a package: the directory for a fixed order of entries and the
// header and trailer around it. Used by the packer and by tests; the stub
// never writes packages.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "package/portable/package_format.h"

namespace zt {

struct PackageItem {
  std::string name;  // relative path in code page 932, folders joined by '\'
  uint32_t attributes = 0x20;
  uint64_t size = 0;
  uint64_t last_write_time = 0;  // FILETIME ticks, UTC
};

struct PackagePlan {
  std::vector<uint8_t> directory;
  // Every field but data_crc32, which only the data itself can give.
  PackageHeader header;
};

// False when the directory would not fit its 32-bit size field.
bool PlanPackage(const std::vector<PackageItem>& items, PackagePlan* plan);
// Version 2: the items address the unpacked stream, back to back, and the
// directory ends in the block table; data_size is the blocks' packed sizes
// added up. Packing the blocks (block_encoder.h) comes first.
bool PlanPackage(const std::vector<PackageItem>& items, const std::vector<BlockRecord>& blocks, PackagePlan* plan);

// Writes a package whose data is too large for memory: the data region
// goes out once, piece by piece, and the header is filled in afterwards.
//   1. write Start() (the header so far, then the directory);
//   2. write each entry's contents in order, passing every piece to AddData;
//   3. Finish(), then write the trailer and the header over the first one.
// Version 2 streams the blocks' packed bytes in table order the same way.
class PackageStreamer {
 public:
  explicit PackageStreamer(const PackagePlan& plan) : plan_(plan) {}
  // Header and directory; the header's data_crc32 is not known yet (0).
  std::vector<uint8_t> Start() const;
  void AddData(const void* data, size_t size);
  // False when the pieces do not add up to the planned data_size.
  bool Finish(uint8_t (&header)[kHeaderSize], uint8_t (&trailer)[kTrailerSize]) const;

 private:
  const PackagePlan& plan_;
  uint32_t data_crc32_ = 0;
  uint64_t data_written_ = 0;
};

// The PE header checksum of a file written piece by piece: the sum of its
// little-endian 16-bit words with the carries folded back in (a one's
// complement sum), plus the file's length. Pieces may come in any order and
// each counts at its own offset; the checksum field itself is left out, and
// so may be runs of zeros, which add nothing.
class PeChecksum {
 public:
  void Add(uint64_t offset, const void* data, size_t size);
  // The field's value once every non-zero byte of a file of file_size
  // bytes has been added.
  uint32_t Value(uint64_t file_size) const;

 private:
  uint64_t sum_ = 0;  // of the words as they are: it wraps only past 2^48 words (512 TiB)
};

// Header, directory, data and trailer in one buffer, for small packages;
// empty when the contents do not add up to the items' sizes.
std::vector<uint8_t> BuildPackage(const std::vector<PackageItem>& items, const std::vector<std::string>& contents);

}  // namespace zt
