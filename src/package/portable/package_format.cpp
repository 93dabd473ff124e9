/*
 * Converts package structures to and from their fixed 32-byte little-endian layouts, field by
 * field, with LoadU32/LoadU64 and StoreU32/StoreU64 at fixed offsets. It also reads the few PE
 * header fields that signing touches. Each Decode reads the same offsets its Encode writes. The
 * header and trailer carry the same fields in opposite order. Block records are zeroed before
 * encoding and rejected on decode when a reserved bit is set, so what the encoder writes passes
 * the decoder.
 */
#include "package/portable/package_format.h"

#include <string.h>

namespace zt {

// Compares field by field, so struct padding plays no part; the verifier uses it to require that
// the header and trailer agree.
bool operator==(const PackageHeader& a, const PackageHeader& b) {
  return a.magic == b.magic && a.version == b.version && a.entry_count == b.entry_count &&
         a.directory_crc32 == b.directory_crc32 && a.directory_size == b.directory_size &&
         a.data_crc32 == b.data_crc32 && a.data_size == b.data_size;
}

PackageHeader DecodeHeader(const uint8_t (&b)[kHeaderSize]) {
  PackageHeader h;
  h.magic = LoadU32(b + 0);
  h.version = LoadU32(b + 4);
  h.entry_count = LoadU32(b + 8);
  h.directory_crc32 = LoadU32(b + 12);
  h.directory_size = LoadU32(b + 16);
  h.data_crc32 = LoadU32(b + 20);
  // The 64-bit data_size fills bytes 24 to 31, the last eight of the 32-byte header.
  h.data_size = LoadU64(b + 24);
  return h;
}

// The trailer holds the header's fields in reverse order so that the file
// ends with the magic, where a reader looks first.
PackageHeader DecodeTrailer(const uint8_t (&b)[kTrailerSize]) {
  PackageHeader h;
  h.data_size = LoadU64(b + 0);
  h.data_crc32 = LoadU32(b + 8);
  h.directory_size = LoadU32(b + 12);
  h.directory_crc32 = LoadU32(b + 16);
  h.entry_count = LoadU32(b + 20);
  h.version = LoadU32(b + 24);
  h.magic = LoadU32(b + 28);
  return h;
}

void EncodeHeader(const PackageHeader& h, uint8_t (&b)[kHeaderSize]) {
  StoreU32(b + 0, h.magic);
  StoreU32(b + 4, h.version);
  StoreU32(b + 8, h.entry_count);
  StoreU32(b + 12, h.directory_crc32);
  StoreU32(b + 16, h.directory_size);
  StoreU32(b + 20, h.data_crc32);
  StoreU64(b + 24, h.data_size);
}

void EncodeTrailer(const PackageHeader& h, uint8_t (&b)[kTrailerSize]) {
  StoreU64(b + 0, h.data_size);
  StoreU32(b + 8, h.data_crc32);
  StoreU32(b + 12, h.directory_size);
  StoreU32(b + 16, h.directory_crc32);
  StoreU32(b + 20, h.entry_count);
  StoreU32(b + 24, h.version);
  StoreU32(b + 28, h.magic);
}

DirectoryEntry DecodeDirectoryEntry(const uint8_t* b) {
  DirectoryEntry e;
  e.name_offset = LoadU32(b + 0);
  e.attributes = LoadU32(b + 4);
  e.data_offset = LoadU64(b + 8);
  e.size = LoadU64(b + 16);
  e.last_write_time = LoadU64(b + 24);
  return e;
}

void EncodeDirectoryEntry(const DirectoryEntry& e, uint8_t* b) {
  StoreU32(b + 0, e.name_offset);
  StoreU32(b + 4, e.attributes);
  StoreU64(b + 8, e.data_offset);
  StoreU64(b + 16, e.size);
  StoreU64(b + 24, e.last_write_time);
}

bool DecodeBlockRecord(const uint8_t* b, BlockRecord* block) {
  block->packed_size = LoadU64(b + 0);
  block->unpacked_size = LoadU32(b + 8);
  block->method = b[12];
  block->flags = b[13];
  block->unpacked_crc32 = LoadU32(b + 16);
  memcpy(block->properties, b + 20, kLzmaPropertiesSize);
  // Reserved bits are every flag bit other than kBlockContinues, bytes 14 and 15, and bytes 25 to
  // 31 after the five property bytes at 20..24. They are ORed together, so any set bit fails the
  // record; e.g. flags 0x03 leaves 0x02.
  uint8_t reserved = (b[13] & ~kBlockContinues) | b[14] | b[15];
  for (size_t i = 25; i < kBlockRecordSize; ++i) reserved |= b[i];
  return reserved == 0;
}

void EncodeBlockRecord(const BlockRecord& block, uint8_t* b) {
  // Zeroing first leaves every reserved byte zero, so DecodeBlockRecord accepts the result as long
  // as flags holds no bit but kBlockContinues.
  memset(b, 0, kBlockRecordSize);
  StoreU64(b + 0, block.packed_size);
  StoreU32(b + 8, block.unpacked_size);
  b[12] = block.method;
  b[13] = block.flags;
  StoreU32(b + 16, block.unpacked_crc32);
  memcpy(b + 20, block.properties, kLzmaPropertiesSize);
}

bool DecodePeHeaders(const uint8_t (&b)[kPeHeadersSize], uint32_t pe_offset, PeHeaders* headers) {
  constexpr uint32_t kOptional = 4 + 20;  // after the signature and the file header
  if (LoadU32(b) != 0x00004550) return false;  // "PE\0\0"
  // PE32 and PE32+ differ in where the data directories begin.
  const uint32_t magic = LoadU32(b + kOptional) & 0xFFFF;
  // Offset of the data directories within the optional header. Any magic other than PE32 or PE32+
  // yields 0, which the next check rejects.
  const uint32_t directories = magic == 0x10B ? 96 : magic == 0x20B ? 112 : 0;
  // This is SizeOfOptionalHeader from the file header. It must cover the directories through entry
  // 4, that is, five 8-byte entries.
  const uint32_t optional_size = LoadU32(b + 20) & 0xFFFF;
  if (directories == 0 || optional_size < directories + 5 * 8) return false;
  // The count sits in the four bytes just before the first directory; a count below 5 means entry
  // 4 is absent.
  if (LoadU32(b + kOptional + directories - 4) < 5) return false;  // NumberOfRvaAndSizes
  // Skips directories 0 to 3, eight bytes each, to reach entry 4.
  const uint8_t* entry = b + kOptional + directories + 4 * 8;
  // CheckSum lies at offset 64 of the optional header in both PE32 and PE32+. Adding pe_offset
  // turns it into a file offset.
  headers->checksum_offset = pe_offset + kOptional + 64;
  headers->headers_end = pe_offset + uint32_t(kPeHeadersSize);
  headers->certificate_table_offset = LoadU32(entry);
  headers->certificate_table_size = LoadU32(entry + 4);
  return true;
}

}  // namespace zt
