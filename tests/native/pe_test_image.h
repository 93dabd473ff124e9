// Windows program headers and what a signer adds to them, built byte by
// byte for tests and fuzzer seeds; and the PE checksum computed the slow
// way, word after word, to hold the packer's against.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace zt::test {

constexpr size_t kPeOffset = 0x40;
constexpr size_t kImageSize = 512;

inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
inline uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// Where a field of PeImage lies.
inline size_t OptionalHeaderAt() { return kPeOffset + 24; }
inline size_t DataDirectoriesAt(bool pe32plus) { return OptionalHeaderAt() + (pe32plus ? 112 : 96); }
inline size_t CertificateEntryAt(bool pe32plus) { return DataDirectoriesAt(pe32plus) + 4 * 8; }
inline size_t ChecksumAt() { return OptionalHeaderAt() + 64; }

// "MZ", e_lfanew, "PE\0\0", a file header and an optional header with its
// 16 data directories, all empty; the rest up to kImageSize stands for code.
inline std::vector<uint8_t> PeImage(bool pe32plus) {
  std::vector<uint8_t> b(kImageSize, 0);
  b[0] = 'M';
  b[1] = 'Z';
  Put32(b, 0x3C, kPeOffset);
  Put32(b, kPeOffset, 0x00004550);
  Put32(b, kPeOffset + 4, pe32plus ? 0x8664 : 0x14C);              // machine, no sections
  Put32(b, kPeOffset + 20, (pe32plus ? 240 : 224) | 0x0102u << 16);  // optional header size, characteristics
  Put32(b, OptionalHeaderAt(), pe32plus ? 0x20B : 0x10B);
  Put32(b, DataDirectoriesAt(pe32plus) - 4, 16);
  for (size_t i = DataDirectoriesAt(pe32plus) + 16 * 8; i < kImageSize; ++i) b[i] = uint8_t(0x90 + i % 7);
  return b;
}

// What a signer appends: zeros up to a multiple of 8, then the table,
// located by data directory 4. The table's bytes end in a zero, as a real
// one may, and hold no package trailer.
inline void AppendCertificateTable(std::vector<uint8_t>& file, bool pe32plus, size_t table_size = 24) {
  file.resize((file.size() + 7) / 8 * 8, 0);
  Put32(file, CertificateEntryAt(pe32plus), uint32_t(file.size()));
  Put32(file, CertificateEntryAt(pe32plus) + 4, uint32_t(table_size));
  for (size_t i = 0; i < table_size; ++i) file.push_back(i + 1 == table_size ? 0 : uint8_t(0x30 + i % 40));
}

// The checksum field's value by its definition: 16-bit little-endian words
// (an odd last byte as the low half of one) added one at a time with the
// carry folded back in each time, the field itself skipped, then the length.
inline uint32_t PeChecksumByDefinition(const uint8_t* file, size_t size, size_t field) {
  uint32_t sum = 0;
  for (size_t i = 0; i < size; i += 2) {
    if (i == field || i == field + 2) continue;
    sum += file[i] | (i + 1 < size ? file[i + 1] << 8 : 0);
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  return uint32_t(sum + size);
}

}  // namespace zt::test
