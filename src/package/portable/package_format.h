// Byte layout of the package appended to the installer: header, directory
// entries, trailer. Portable: the stub reads it, the packer writes it.
// Fields are read and written byte by byte, little-endian, never by
// overlaying structs, so the layout cannot depend on the compiler.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace zt {

constexpr uint32_t kPackageMagic = 0x5241515A;    // "ZQAR"
constexpr uint32_t kPackageVersion = 0x000A0D31;  // "1\r\n\0": contents stored as they are
constexpr uint32_t kPackageVersion2 = 0x000A0D32;  // "2\r\n\0": contents in blocks, maybe compressed
constexpr size_t kHeaderSize = 32;
constexpr size_t kTrailerSize = 32;
constexpr size_t kDirectoryEntrySize = 32;
// Header and trailer together: the smallest possible package.
constexpr uint64_t kMinPackageSize = kHeaderSize + kTrailerSize;
// The piece in which contents are streamed, for checking and for copying.
constexpr uint32_t kCopyPieceSize = 65536;
// The settings file that every package may carry among its entries.
constexpr char kSettingsEntryName[] = "ZTInstaller.cfg";

struct PackageHeader {
  uint32_t magic = kPackageMagic;
  uint32_t version = kPackageVersion;
  uint32_t entry_count = 0;
  uint32_t directory_crc32 = 0;
  uint32_t directory_size = 0;
  uint32_t data_crc32 = 0;
  uint64_t data_size = 0;
};

bool operator==(const PackageHeader& a, const PackageHeader& b);
inline bool operator!=(const PackageHeader& a, const PackageHeader& b) { return !(a == b); }

struct DirectoryEntry {
  uint32_t name_offset = 0;
  uint32_t attributes = 0;
  uint64_t data_offset = 0;
  uint64_t size = 0;
  uint64_t last_write_time = 0;  // FILETIME ticks, UTC
};

// Version 2: the directory ends in a block table, block_count records and
// a tail of block_count and a reserved word. Entries address the unpacked
// stream, the blocks' unpacked bytes back to back.
constexpr size_t kBlockRecordSize = 32;
constexpr size_t kBlockTableTailSize = 8;
// Bounds what one block, and so the decoder's dictionary, can make the
// installer allocate, whatever the fields say.
constexpr uint32_t kMaxBlockSize = 64u << 20;
constexpr uint32_t kMaxDictionarySize = 64u << 20;
// The lc/lp/pb byte and the dictionary size, as the LZMA SDK's props header.
constexpr size_t kLzmaPropertiesSize = 5;

enum BlockMethod : uint8_t {
  kMethodStored = 0,
  kMethodLzma = 1,
  kMethodLzmaX86 = 2,  // LZMA over the x86 branch filter (x86_filter.h)
};

// A block with this flag goes on from the dictionary of the blocks before
// it (its chain), so that repetitions across block boundaries still count.
constexpr uint8_t kBlockContinues = 0x01;

struct BlockRecord {
  uint64_t packed_size = 0;
  uint32_t unpacked_size = 0;
  uint8_t method = kMethodStored;
  uint8_t flags = 0;
  uint32_t unpacked_crc32 = 0;  // of the unpacked bytes, the filter undone
  // All zero for a stored block, unless it belongs to a chain of blocks.
  uint8_t properties[kLzmaPropertiesSize] = {};
};
inline bool Continues(const BlockRecord& block) { return (block.flags & kBlockContinues) != 0; }

inline uint32_t LoadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t LoadU64(const uint8_t* p) { return LoadU32(p) | uint64_t(LoadU32(p + 4)) << 32; }
inline void StoreU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
inline void StoreU64(uint8_t* p, uint64_t v) {
  StoreU32(p, uint32_t(v));
  StoreU32(p + 4, uint32_t(v >> 32));
}

PackageHeader DecodeHeader(const uint8_t (&bytes)[kHeaderSize]);
PackageHeader DecodeTrailer(const uint8_t (&bytes)[kTrailerSize]);
void EncodeHeader(const PackageHeader& header, uint8_t (&bytes)[kHeaderSize]);
void EncodeTrailer(const PackageHeader& header, uint8_t (&bytes)[kTrailerSize]);

DirectoryEntry DecodeDirectoryEntry(const uint8_t* bytes);
void EncodeDirectoryEntry(const DirectoryEntry& entry, uint8_t* bytes);

// False when a reserved byte or flag of the record is not zero; *block is
// filled either way.
bool DecodeBlockRecord(const uint8_t* bytes, BlockRecord* block);
void EncodeBlockRecord(const BlockRecord& block, uint8_t* bytes);
inline uint32_t LzmaDictionarySize(const BlockRecord& block) { return LoadU32(block.properties + 1); }

// The PE image in front of the package. Signing it appends a certificate
// table after the package, located by data directory 4 (a file offset and a
// size), and rewrites the header checksum: the only fields of the image that
// the package's code reads or writes.
constexpr size_t kDosHeaderSize = 64;
// What DecodePeHeaders reads at e_lfanew: the signature, the file header and
// the optional header up to the end of data directory 4 in PE32+.
constexpr size_t kPeHeadersSize = 4 + 20 + 112 + 5 * 8;
// Windows itself finds no headers further in, which keeps offsets in 32 bits.
constexpr uint32_t kMaxPeOffset = 0x10000000;
// Signers pad the file with zeros to this before they append the table.
constexpr uint32_t kCertificateTableAlignment = 8;

struct PeHeaders {
  uint32_t checksum_offset = 0;  // of the optional header's CheckSum, in the file
  uint32_t headers_end = 0;      // of the bytes DecodePeHeaders read, in the file
  uint32_t certificate_table_offset = 0;  // data directory 4 as stored
  uint32_t certificate_table_size = 0;
};

// False unless the bytes begin with "MZ" and e_lfanew (*pe_offset) is one
// that Windows would follow.
inline bool DecodeDosHeader(const uint8_t (&bytes)[kDosHeaderSize], uint32_t* pe_offset) {
  *pe_offset = LoadU32(bytes + 0x3C);
  return bytes[0] == 'M' && bytes[1] == 'Z' && *pe_offset < kMaxPeOffset;
}
// The bytes at pe_offset. False unless they hold "PE\0\0" and a PE32 or
// PE32+ optional header that has data directory 4.
bool DecodePeHeaders(const uint8_t (&bytes)[kPeHeadersSize], uint32_t pe_offset, PeHeaders* headers);

}  // namespace zt
