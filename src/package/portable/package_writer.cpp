/*
 * Lays out a package before its data exists, then checksums the data as it streams past.
 * PlanPackage fills a PackagePlan with the directory bytes and every header field except
 * data_crc32. PackageStreamer keeps a reference to that plan, so the plan must outlive it, and its
 * Start, AddData and Finish calls run in that order. BuildPackage chains all three steps in
 * memory. PeChecksum separately builds a PE-style word sum over pieces given with their offsets.
 */
#include "package/portable/package_writer.h"

#include <string.h>

#include <algorithm>

#include "package/portable/crc32.h"

namespace zt {

namespace {

// The entries and names, then `tail` bytes for the caller.
bool PlanDirectory(const std::vector<PackageItem>& items, uint64_t tail, PackagePlan* plan) {
  // The table of fixed-size entries comes first, then the names, then the caller's tail; all are
  // summed in 64 bits so the total can be tested against the 32-bit size field before anything is
  // allocated.
  const uint64_t table_size = uint64_t(items.size()) * kDirectoryEntrySize;
  uint64_t directory_size = table_size + tail;
  for (const PackageItem& item : items) directory_size += item.name.size() + 1;
  if (directory_size > UINT32_MAX) return false;

  // Zero-filled, so each name copied below is followed by its terminating 0 byte without a
  // separate write. Example: names "a" and "bc" take 2 + 3 = 5 bytes, at name offsets 0 and 2.
  plan->directory.assign(size_t(directory_size), 0);
  uint8_t* table = plan->directory.data();
  uint8_t* names = table + table_size;
  uint64_t name_offset = 0;
  uint64_t data_offset = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    const PackageItem& item = items[i];
    DirectoryEntry entry;
    entry.name_offset = uint32_t(name_offset);
    entry.attributes = item.attributes;
    // Entries address the data region back to back in item order; the running total becomes
    // data_size.
    entry.data_offset = data_offset;
    entry.size = item.size;
    entry.last_write_time = item.last_write_time;
    EncodeDirectoryEntry(entry, table + i * kDirectoryEntrySize);
    std::copy(item.name.begin(), item.name.end(), names + name_offset);
    name_offset += item.name.size() + 1;
    data_offset += item.size;
  }

  PackageHeader& header = plan->header;
  // Reset first so fields not set here hold the PackageHeader defaults.
  header = PackageHeader();
  header.entry_count = uint32_t(items.size());
  header.directory_size = uint32_t(directory_size);
  header.data_size = data_offset;
  return true;
}

}  // namespace

bool PlanPackage(const std::vector<PackageItem>& items, PackagePlan* plan) {
  if (!PlanDirectory(items, 0, plan)) return false;
  // The CRC covers the whole directory, names included, so it is taken only after every byte is
  // written.
  plan->header.directory_crc32 = Crc32(plan->directory.data(), plan->directory.size());
  return true;
}

bool PlanPackage(const std::vector<PackageItem>& items, const std::vector<BlockRecord>& blocks, PackagePlan* plan) {
  if (blocks.size() > UINT32_MAX) return false;
  // Block records, then the tail that ends with the record count; the count check above keeps the
  // uint32_t store below exact.
  const uint64_t tail = uint64_t(blocks.size()) * kBlockRecordSize + kBlockTableTailSize;
  if (!PlanDirectory(items, tail, plan)) return false;
  // Points at the tail that PlanDirectory left zeroed after the names.
  uint8_t* table = plan->directory.data() + plan->directory.size() - tail;
  uint64_t data_size = 0;
  for (const BlockRecord& block : blocks) {
    EncodeBlockRecord(block, table);
    table += kBlockRecordSize;
    data_size += block.packed_size;
  }
  StoreU32(table, uint32_t(blocks.size()));
  PackageHeader& header = plan->header;
  header.version = kPackageVersion2;
  // Replaces the unpacked total from PlanDirectory: in version 2 the data region holds the packed
  // blocks.
  header.data_size = data_size;
  header.directory_crc32 = Crc32(plan->directory.data(), plan->directory.size());
  return true;
}

std::vector<uint8_t> PackageStreamer::Start() const {
  PackageHeader header = plan_.header;
  // Zero for now; the real value is known only after every piece has passed through AddData, and
  // Finish supplies the header to write over this one.
  header.data_crc32 = 0;
  uint8_t bytes[kHeaderSize];
  EncodeHeader(header, bytes);
  std::vector<uint8_t> out(kHeaderSize + plan_.directory.size());
  std::copy(bytes, bytes + kHeaderSize, out.begin());
  std::copy(plan_.directory.begin(), plan_.directory.end(), out.begin() + kHeaderSize);
  return out;
}

void PackageStreamer::AddData(const void* data, size_t size) {
  data_crc32_ = Crc32Update(data_crc32_, data, size);
  data_written_ += size;
}

bool PackageStreamer::Finish(uint8_t (&header)[kHeaderSize], uint8_t (&trailer)[kTrailerSize]) const {
  // A data region that is short or too long is refused before any header is produced.
  if (data_written_ != plan_.header.data_size) return false;
  PackageHeader final_header = plan_.header;
  final_header.data_crc32 = data_crc32_;
  EncodeHeader(final_header, header);
  EncodeTrailer(final_header, trailer);
  return true;
}

namespace {

// The plain sum of the 16-bit words of bytes that start at an even offset;
// an odd last byte is the low half of its word.
uint64_t SumWords(const uint8_t* p, size_t n) {
  uint64_t sum = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // Sixteen bytes at a time, two words into each 32-bit lane: the build
  // passes every byte through here, at the speed of a copy. Blocks of
  // 256 KiB keep each lane below 2^32.
  typedef uint32_t Lanes __attribute__((vector_size(16)));
  while (n >= 16) {
    // Whole 16-byte groups, capped at 2^18 bytes. Each load adds at most 2 × 0xFFFF to a lane, and
    // a lane sees block/16 loads across a and b, so at most 16384 × 131070 = 2^31 − 2^15, below
    // 2^32.
    const size_t block = n / 16 * 16 < (size_t(1) << 18) ? n / 16 * 16 : size_t(1) << 18;
    Lanes a = {0, 0, 0, 0}, b = {0, 0, 0, 0};
    size_t i = 0;
    for (; i + 32 <= block; i += 32) {
      Lanes x, y;
      memcpy(&x, p + i, 16);
      memcpy(&y, p + i + 16, 16);
      a += (x & 0xFFFF) + (x >> 16);
      b += (y & 0xFFFF) + (y >> 16);
    }
    // block is a multiple of 16 and the loop steps by 32, so at most one 16-byte load is left
    // over.
    if (i < block) {
      Lanes x;
      memcpy(&x, p + i, 16);
      a += (x & 0xFFFF) + (x >> 16);
    }
    a += b;
    sum += uint64_t(a[0]) + a[1] + a[2] + a[3];
    p += block;
    n -= block;
  }
#endif
  // Fewer than 16 bytes remain, or the vector path is absent; p is still at an even offset because
  // every step above moved it by a multiple of 16.
  for (; n >= 2; p += 2, n -= 2) sum += uint32_t(p[0]) | uint32_t(p[1]) << 8;
  if (n) sum += p[0];
  return sum;
}

}  // namespace

void PeChecksum::Add(uint64_t offset, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  if (size == 0) return;
  if (offset & 1) {  // the high half of its word
    sum_ += uint32_t(p[0]) << 8;
    ++p;
    --size;
  }
  // After an odd leading byte is counted as a high half, p sits at an even offset, as SumWords
  // requires.
  sum_ += SumWords(p, size);
}

uint32_t PeChecksum::Value(uint64_t file_size) const {
  // Each fold keeps the sum modulo 0xFFFF and is zero only when the sum
  // was: the same 16 bits as folding after every word.
  uint64_t s = sum_;
  s = (s & 0xFFFFFFFF) + (s >> 32);
  s = (s & 0xFFFFFFFF) + (s >> 32);
  // Example: sum_ 0x1FFFE (two words of 0xFFFF) folds to 0xFFFE + 1 = 0xFFFF and then stays
  // 0xFFFF.
  s = (s & 0xFFFF) + (s >> 16);
  s = (s & 0xFFFF) + (s >> 16);
  return uint32_t(s + file_size);
}

std::vector<uint8_t> BuildPackage(const std::vector<PackageItem>& items, const std::vector<std::string>& contents) {
  PackagePlan plan;
  if (!PlanPackage(items, &plan)) return {};
  PackageStreamer streamer(plan);
  std::vector<uint8_t> out = streamer.Start();
  // Only the total length of the contents is checked, by Finish; how it splits across strings need
  // not match the items.
  for (const std::string& content : contents) {
    streamer.AddData(content.data(), content.size());
    out.insert(out.end(), content.begin(), content.end());
  }
  uint8_t header[kHeaderSize];
  uint8_t trailer[kTrailerSize];
  if (!streamer.Finish(header, trailer)) return {};
  // Writes the completed header over the provisional one from Start.
  std::copy(header, header + kHeaderSize, out.begin());
  out.insert(out.end(), trailer, trailer + kTrailerSize);
  return out;
}

}  // namespace zt
