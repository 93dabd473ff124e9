/*
 * Verifies a package located from the end of a source, one stage after another, and stops at the
 * first failure. VerifyPackage first finds where the package ends, which is before the certificate
 * table when the PE headers locate one that ends the file. It then matches the trailer against the
 * header. Next it reads the directory, checks its CRC and every entry (plus the block table in
 * version 2), and hands each one to the sink. Last, it streams the data region through CRC-32. The
 * stages share one PackageReport. They also depend on the source's position: CheckDirectory reads
 * right after the header, and CheckData right after the directory.
 */
#include "package/portable/package_verify.h"

#include <string.h>

#include "base/portable/heap_buffer.h"
#include "package/portable/lzma_sdk.h"
#include "package/portable/crc32.h"

namespace zt {

// Every PackageCheck value has a case; the return after the switch covers values outside the enum.
const char* DescribePackageCheck(PackageCheck check) {
  switch (check) {
    case PackageCheck::kOk: return "the package is intact";
    case PackageCheck::kSizeUnknown: return "the file's size cannot be read";
    case PackageCheck::kTooSmall: return "the file is too small to hold a package";
    case PackageCheck::kSeekFailed: return "a position inside the file cannot be reached";
    case PackageCheck::kShortRead: return "the file ends early or cannot be read";
    case PackageCheck::kBadTrailerSignature: return "no package trailer at the end of the file";
    case PackageCheck::kNoTrailerBeforeCertificateTable:
      return "no package trailer before the certificate table (after at most 7 zero bytes)";
    case PackageCheck::kSizesExceedFile: return "the trailer's sizes exceed the file";
    case PackageCheck::kHeaderMismatch: return "the header does not match the trailer";
    case PackageCheck::kDirectoryTooSmall: return "the directory is too small for its entries";
    case PackageCheck::kOutOfMemory: return "not enough memory for the directory";
    case PackageCheck::kDirectoryCrc: return "the directory's CRC-32 does not match";
    case PackageCheck::kNameOffsetOutOfRange: return "an entry's name lies outside the name area";
    case PackageCheck::kEntryStartOutOfRange: return "an entry's contents start past the end of the file";
    case PackageCheck::kEntryEndOutOfRange: return "an entry's contents run past the end of the file";
    case PackageCheck::kDataCrc: return "the data region's CRC-32 does not match";
    case PackageCheck::kBlocksUnsupported: return "this reader does not read version-2 packages (contents in blocks)";
    case PackageCheck::kDirectoryReservedNotZero: return "the directory's reserved word after the block count is not zero";
    case PackageCheck::kBlockTableTooLarge: return "the block table does not fit in the directory";
    case PackageCheck::kBlockReservedNotZero: return "a block's reserved bytes are not zero";
    case PackageCheck::kBlockMethodUnknown: return "a block's method is unknown";
    case PackageCheck::kBlockSizeOutOfRange: return "a block's unpacked size is 0 or over 64 MiB";
    case PackageCheck::kStoredBlockSizeMismatch: return "a stored block's packed and unpacked sizes differ";
    case PackageCheck::kBlockPropertiesInvalid: return "a block's LZMA properties are invalid, or set on a stored block";
    case PackageCheck::kBlockChainBroken:
      return "a block continues no block before it, or with other LZMA properties than that block's";
    case PackageCheck::kPackedSizesMismatch: return "the blocks' packed sizes do not add up to the data size";
    case PackageCheck::kEntryNotContiguous: return "an entry does not start where the one before it ends";
    case PackageCheck::kEntryPastUnpackedEnd: return "an entry runs past the end of the unpacked data";
    case PackageCheck::kUnpackedDataNotCovered: return "the entries end before the unpacked data does";
  }
  return "unknown check";
}

namespace {

// A short read is reported the same way whether the source ended or failed.
PackageCheck ReadExactly(PackageSource& source, void* buffer, uint32_t size) {
  return source.Read(buffer, size) == size ? PackageCheck::kOk : PackageCheck::kShortRead;
}

// A signed file ends in a certificate table that data directory 4 locates.
// A table that does not end the file is not the signer's: such a file is
// read as an unsigned one.
bool FindCertificateTable(PackageSource& source, uint64_t size, PackageReport& report) {
  PeHeaders pe;
  // Failing to read PE headers is not an error here: the file is treated as unsigned and the
  // package is sought at its end.
  if (!ReadPeHeaders(source, size, &pe)) return false;
  const uint64_t offset = pe.certificate_table_offset;
  // The offset is widened to 64 bits, so adding the size cannot wrap. The table must be non-empty,
  // start past the PE headers, and end exactly at the file's end; e.g. offset 5000 and size 1000
  // pass in a 6000-byte file.
  if (pe.certificate_table_size == 0 || offset < pe.headers_end || offset + pe.certificate_table_size != size) {
    return false;
  }
  report.certificate_table_offset = pe.certificate_table_offset;
  report.certificate_table_size = pe.certificate_table_size;
  return true;
}

// Where the package ends. The signer pads the file with zeros to align the
// table; the magic's last byte is not zero, so the package ends at the last
// non-zero byte of the few before the table.
PackageCheck FindPackageEnd(PackageSource& source, PackageReport& report) {
  // Unsigned default: the package ends where the file does.
  report.package_end = report.file_size;
  if (!FindCertificateTable(source, report.file_size, report)) return PackageCheck::kOk;
  // The table lies past the PE headers, so these bytes are there.
  const uint32_t table = report.certificate_table_offset;
  uint8_t tail[kCertificateTableAlignment];
  // headers_end is at least kPeHeadersSize past offset 0, so subtracting 8 cannot underflow.
  if (!source.Seek(table - sizeof tail)) return PackageCheck::kSeekFailed;
  if (ReadExactly(source, tail, sizeof tail) != PackageCheck::kOk) return PackageCheck::kShortRead;
  uint32_t padding = 0;
  while (padding < sizeof tail && tail[sizeof tail - 1 - padding] == 0) ++padding;
  // If all eight bytes are zero, no trailer can end there, because the magic's last byte is
  // nonzero.
  if (padding == sizeof tail) return PackageCheck::kNoTrailerBeforeCertificateTable;
  report.package_end = table - padding;
  return PackageCheck::kOk;
}

PackageCheck CheckTrailerAndHeader(PackageSource& source, PackageReport& report) {
  // The size is read first because FindCertificateTable compares the table's end with it.
  if (!source.Size(&report.file_size)) return PackageCheck::kSizeUnknown;
  const PackageCheck end = FindPackageEnd(source, report);
  if (end != PackageCheck::kOk) return end;
  const uint64_t size = report.package_end;
  // Smaller than the 64 bytes that even an empty package's header and trailer take.
  if (size < kMinPackageSize) return PackageCheck::kTooSmall;

  uint8_t bytes[kTrailerSize];
  if (!source.Seek(size - kTrailerSize)) return PackageCheck::kSeekFailed;
  if (ReadExactly(source, bytes, sizeof bytes) != PackageCheck::kOk) return PackageCheck::kShortRead;
  const PackageHeader trailer = DecodeTrailer(bytes);
  // Stored before any check, so tools can see what the trailer said even when it is rejected.
  report.header = trailer;
  if (trailer.magic != kPackageMagic || (trailer.version != kPackageVersion && trailer.version != kPackageVersion2)) {
    // In a signed file the failure is named after the certificate table, since the trailer was
    // sought just before it.
    return report.certificate_table_size ? PackageCheck::kNoTrailerBeforeCertificateTable
                                         : PackageCheck::kBadTrailerSignature;
  }

  // Written so that no sum can wrap: data_size may be anything up to 2^64 - 1.
  const uint64_t room = size - kMinPackageSize;
  // Example: package_end 1000 gives room 936. A data_size of 900 leaves 36, so a directory_size of
  // 40 fails.
  if (trailer.data_size > room || room - trailer.data_size < trailer.directory_size) {
    return PackageCheck::kSizesExceedFile;
  }
  // The layout is header, then directory, then data, then trailer. With the numbers above and
  // directory_size 30, header_offset is 6 and data_start is 6 + 32 + 30 = 68.
  report.header_offset = room - trailer.data_size - trailer.directory_size;
  report.data_start = report.header_offset + kHeaderSize + trailer.directory_size;

  if (!source.Seek(report.header_offset)) return PackageCheck::kSeekFailed;
  if (ReadExactly(source, bytes, sizeof bytes) != PackageCheck::kOk) return PackageCheck::kShortRead;
  // Every field must match the trailer's. The read also leaves the source just past the header,
  // where CheckDirectory expects it.
  if (DecodeHeader(bytes) != trailer) return PackageCheck::kHeaderMismatch;
  const uint64_t tail = trailer.version == kPackageVersion2 ? kBlockTableTailSize : 0;
  // entry_count is widened so that multiplying by 32 cannot wrap. Version 2 also needs room for
  // the 8-byte tail. What remains holds the name area, plus the block table in version 2.
  if (trailer.directory_size < uint64_t(trailer.entry_count) * kDirectoryEntrySize + tail) {
    return PackageCheck::kDirectoryTooSmall;
  }
  return PackageCheck::kOk;
}

// A properties field that is all zero means none are set; any nonzero byte means they are.
bool HasProperties(const BlockRecord& block) {
  for (uint8_t b : block.properties) {
    if (b) return true;
  }
  return false;
}

// `previous` is the block before it, or null for the first.
PackageCheck CheckBlock(const uint8_t* bytes, const BlockRecord* previous, BlockRecord* block) {
  // The checks run in this order, so a record that fails several of them reports the first.
  if (!DecodeBlockRecord(bytes, block)) return PackageCheck::kBlockReservedNotZero;
  if (block->method > kMethodLzmaX86) return PackageCheck::kBlockMethodUnknown;
  // Zero, or more than 64 MiB, is rejected; this bounds what one block can make a reader allocate.
  if (block->unpacked_size == 0 || block->unpacked_size > kMaxBlockSize) return PackageCheck::kBlockSizeOutOfRange;
  if (block->method == kMethodStored && block->packed_size != block->unpacked_size) {
    return PackageCheck::kStoredBlockSizeMismatch;
  }
  // A stored block needs properties only in a chain, where its bytes join
  // the dictionary that they size.
  if (block->method != kMethodStored || HasProperties(*block)) {
    CLzmaProps props;
    // The SDK's decoder must accept the properties, and their dictionary size is capped separately
    // at kMaxDictionarySize.
    if (LzmaProps_Decode(&props, block->properties, kLzmaPropertiesSize) != SZ_OK ||
        LzmaDictionarySize(*block) > kMaxDictionarySize) {
      return PackageCheck::kBlockPropertiesInvalid;
    }
  }
  // A continuing block needs a block before it, properties of its own, and exactly the same five
  // property bytes as that block.
  if (Continues(*block) && (!previous || !HasProperties(*block) ||
                            memcmp(previous->properties, block->properties, kLzmaPropertiesSize) != 0)) {
    return PackageCheck::kBlockChainBroken;
  }
  return PackageCheck::kOk;
}

// Version 2: entries, name area, block table, tail. The directory passed
// its CRC and holds the entries and the tail.
PackageCheck CheckBlocksAndEntries(uint8_t* directory, EntrySink& sink, PackageReport& report) {
  const PackageHeader& header = report.header;
  // Checked first, so a sink that keeps no blocks receives nothing at all.
  if (!sink.KeepsBlocks()) return PackageCheck::kBlocksUnsupported;
  // The tail is the directory's last 8 bytes: the block count, then a reserved word.
  // CheckTrailerAndHeader ensured directory_size covers the entries plus the tail, so neither this
  // nor the room computed below can underflow.
  const uint8_t* tail = directory + header.directory_size - kBlockTableTailSize;
  report.block_count = LoadU32(tail);
  if (LoadU32(tail + 4) != 0) return PackageCheck::kDirectoryReservedNotZero;
  const size_t table_size = size_t(header.entry_count) * kDirectoryEntrySize;
  const uint64_t room = header.directory_size - kBlockTableTailSize - table_size;
  // block_count is widened so multiplying by 32 cannot wrap; e.g. a room of 100 fits at most 3
  // records.
  if (uint64_t(report.block_count) * kBlockRecordSize > room) return PackageCheck::kBlockTableTooLarge;
  // The name area is whatever lies between the entries and the block table. The order is entries,
  // names, blocks, tail.
  const size_t name_area_size = size_t(room) - size_t(report.block_count) * kBlockRecordSize;
  uint8_t* blocks = directory + table_size + name_area_size;

  if (!sink.BeginBlocks(report.block_count)) return PackageCheck::kOutOfMemory;
  // packed_left starts at the data region's size and must reach exactly 0. This proves the packed
  // sizes add up to data_size without any sum that could wrap.
  uint64_t packed_left = header.data_size;
  uint64_t unpacked_size = 0;  // at most 2^32 blocks of 2^26 bytes: no wrap
  BlockRecord previous;
  for (uint32_t i = 0; i < report.block_count; ++i) {
    // Set before each check, so the report keeps the index of the block that failed.
    report.bad_block = i;
    BlockRecord block;
    const PackageCheck check = CheckBlock(blocks + size_t(i) * kBlockRecordSize, i ? &previous : nullptr, &block);
    if (check != PackageCheck::kOk) return check;
    // Copied only after the block passes, so the next block is compared with this one.
    previous = block;
    if (block.packed_size > packed_left) return PackageCheck::kPackedSizesMismatch;
    packed_left -= block.packed_size;
    unpacked_size += block.unpacked_size;
    if (!sink.AddBlock(block)) return PackageCheck::kOutOfMemory;
  }
  if (packed_left != 0) return PackageCheck::kPackedSizesMismatch;
  report.unpacked_size = unpacked_size;

  // The blocks are read: their first byte ends a last name that lacks its
  // own NUL, as the extra byte after a version-1 directory does.
  blocks[0] = 0;
  const char* name_area = reinterpret_cast<const char*>(directory + table_size);
  if (!sink.Begin(header.entry_count, name_area, name_area_size)) return PackageCheck::kOutOfMemory;
  uint64_t next = 0;
  for (uint32_t i = 0; i < header.entry_count; ++i) {
    report.bad_entry = i;
    const DirectoryEntry entry = DecodeDirectoryEntry(directory + size_t(i) * kDirectoryEntrySize);
    // name_offset must lie inside the name area. A NUL always follows the area, so strlen stops
    // within the buffer.
    if (entry.name_offset >= name_area_size) return PackageCheck::kNameOffsetOutOfRange;
    // Back to back in directory order, so that one pass decodes them all.
    if (entry.data_offset != next) return PackageCheck::kEntryNotContiguous;
    // Compared as unpacked_size - next, which cannot wrap because next never exceeds
    // unpacked_size.
    if (entry.size > unpacked_size - next) return PackageCheck::kEntryPastUnpackedEnd;
    next += entry.size;
    const char* name = name_area + entry.name_offset;
    const EntryRecord record = {name, strlen(name), entry.name_offset, entry.attributes, entry.data_offset, entry.size, entry.last_write_time};
    if (!sink.Add(record)) return PackageCheck::kOutOfMemory;
  }
  // Entries must cover the unpacked stream exactly, leaving no trailing bytes unaddressed.
  if (next != unpacked_size) return PackageCheck::kUnpackedDataNotCovered;
  return PackageCheck::kOk;
}

// Reads the directory (the source stands right after the header), checks it
// and hands each entry to the sink.
PackageCheck CheckDirectory(PackageSource& source, EntrySink& sink, PackageReport& report) {
  const PackageHeader& header = report.header;
  HeapBuffer directory;
  // One byte more, always NUL, ends a last name that lacks its own NUL.
  // In a 32-bit process that byte cannot be had for a 4 GiB directory.
  const size_t buffer_size = size_t(header.directory_size) + 1;
  // A buffer_size of 0 means the +1 wrapped around.
  if (buffer_size == 0 || !directory.Allocate(buffer_size)) return PackageCheck::kOutOfMemory;
  directory.data()[header.directory_size] = 0;
  if (ReadExactly(source, directory.data(), header.directory_size) != PackageCheck::kOk) {
    return PackageCheck::kShortRead;
  }
  // The CRC covers directory_size bytes only, not the added NUL.
  if (Crc32(directory.data(), header.directory_size) != header.directory_crc32) {
    return PackageCheck::kDirectoryCrc;
  }

  // Version 2 has its own layout and checks; the names it passes to the sink also point into this
  // buffer.
  if (header.version == kPackageVersion2) return CheckBlocksAndEntries(directory.data(), sink, report);

  const size_t table_size = size_t(header.entry_count) * kDirectoryEntrySize;
  // The name area is everything after the entries; CheckTrailerAndHeader showed that the entries
  // fit.
  const size_t name_area_size = header.directory_size - table_size;
  const char* name_area = reinterpret_cast<const char*>(directory.data() + table_size);
  if (!sink.Begin(header.entry_count, name_area, name_area_size)) return PackageCheck::kOutOfMemory;
  for (uint32_t i = 0; i < header.entry_count; ++i) {
    report.bad_entry = i;
    const DirectoryEntry entry = DecodeDirectoryEntry(directory.data() + size_t(i) * kDirectoryEntrySize);
    if (entry.name_offset >= name_area_size) return PackageCheck::kNameOffsetOutOfRange;
    // offset = D + data_offset must stay below the package's end, and the
    // contents within it; compared by subtraction so nothing wraps.
    if (entry.data_offset >= report.package_end - report.data_start) return PackageCheck::kEntryStartOutOfRange;
    const uint64_t offset = report.data_start + entry.data_offset;
    // Example: package_end 1000, data_start 68 and data_offset 100 give an offset of 168, so any
    // size above 832 fails.
    if (entry.size > report.package_end - offset) return PackageCheck::kEntryEndOutOfRange;

    const char* name = name_area + entry.name_offset;
    const EntryRecord record = {name, strlen(name), entry.name_offset, entry.attributes, offset, entry.size, entry.last_write_time};
    if (!sink.Add(record)) return PackageCheck::kOutOfMemory;
  }
  return PackageCheck::kOk;
}

// The source stands at the data start.
PackageCheck CheckData(PackageSource& source, const PackageHeader& header) {
  HeapBuffer piece;
  if (!piece.Allocate(kCopyPieceSize)) return PackageCheck::kOutOfMemory;
  uint32_t crc = 0;
  for (uint64_t left = header.data_size; left != 0;) {
    // Reads at most 64 KiB at a time, so one buffer serves any data size; e.g. 150000 bytes are
    // read as 65536, 65536 and 18928.
    const uint32_t n = left < kCopyPieceSize ? uint32_t(left) : kCopyPieceSize;
    if (ReadExactly(source, piece.data(), n) != PackageCheck::kOk) return PackageCheck::kShortRead;
    crc = Crc32Update(crc, piece.data(), n);
    left -= n;
  }
  return crc == header.data_crc32 ? PackageCheck::kOk : PackageCheck::kDataCrc;
}

}  // namespace

// Each step short-circuits. The size checks keep both reads inside the source, and pe_offset is
// widened so the sum cannot wrap.
bool ReadPeHeaders(PackageSource& source, uint64_t size, PeHeaders* headers) {
  uint8_t dos[kDosHeaderSize];
  uint8_t pe[kPeHeadersSize];
  uint32_t pe_offset = 0;
  return size >= sizeof dos && source.Seek(0) && ReadExactly(source, dos, sizeof dos) == PackageCheck::kOk &&
         DecodeDosHeader(dos, &pe_offset) && size >= uint64_t(pe_offset) + sizeof pe && source.Seek(pe_offset) &&
         ReadExactly(source, pe, sizeof pe) == PackageCheck::kOk && DecodePeHeaders(pe, pe_offset, headers);
}

PackageReport VerifyPackage(PackageSource& source, EntrySink& sink) {
  PackageReport report;
  // Stages run in order and stop at the first failure. Each one relies on where the previous stage
  // left the source.
  report.check = CheckTrailerAndHeader(source, report);
  // This is set whenever the trailer read says version 1, even if a later trailer check failed.
  // Version 2 sets it only after its block table passes.
  if (report.header.version == kPackageVersion) report.unpacked_size = report.header.data_size;
  if (report.check == PackageCheck::kOk) report.check = CheckDirectory(source, sink, report);
  if (report.check == PackageCheck::kOk) report.check = CheckData(source, report.header);
  return report;
}

}  // namespace zt
