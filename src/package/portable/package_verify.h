// Locating and verifying a package from the end of a file, or of what comes
// before its certificate table once the file is signed. The one
// implementation of these checks: the installer runs it on its own
// executable, the packer on what it wrote, the fuzzer on random bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "package/portable/package_format.h"

namespace zt {

// Random-access bytes: a file on Windows, a file or memory on Linux.
class PackageSource {
 public:
  virtual bool Size(uint64_t* size) = 0;
  // True only when the position reached is exactly the one asked for.
  virtual bool Seek(uint64_t position) = 0;
  // Number of bytes read; fewer than asked means the source ended or failed.
  virtual uint32_t Read(void* buffer, uint32_t size) = 0;

 protected:
  ~PackageSource() = default;
};

// One directory entry as it is being verified. The name points into the
// verifier's directory buffer and lives only during the call.
struct EntryRecord {
  const char* name;
  size_t name_length;
  uint32_t name_offset;  // from the start of the name area
  uint32_t attributes;
  // Version 1: the absolute position of the contents in the source.
  // Version 2: the position in the unpacked stream (unpacked_stream.h).
  uint64_t offset;
  uint64_t size;
  uint64_t last_write_time;
};

// Receives the entries in directory order. Entries arrive before the data
// region is checked, so a sink must be ready to drop them all on failure.
class EntrySink {
 public:
  // Called once the directory passed its CRC, before the first entry. The
  // name area is followed by a NUL (not counted in its size), so that every
  // name in it ends. Each call returns false when there is no memory.
  virtual bool Begin(uint32_t entry_count, const char* name_area, size_t name_area_size) = 0;
  virtual bool Add(const EntryRecord& entry) = 0;

  // Version 2 only: the block table, in table order, before Begin. A sink
  // that keeps no blocks cannot read such a package's contents, which then
  // fails with kBlocksUnsupported before anything reaches the sink.
  virtual bool KeepsBlocks() const { return false; }
  // Each returns false when there is no memory.
  virtual bool BeginBlocks(uint32_t block_count) {
    (void)block_count;
    return false;
  }
  virtual bool AddBlock(const BlockRecord& block) {
    (void)block;
    return false;
  }

 protected:
  ~EntrySink() = default;
};

// Which check a package failed; kOk when it passed them all.
enum class PackageCheck : uint8_t {
  kOk,
  kSizeUnknown,
  kTooSmall,
  kSeekFailed,
  kShortRead,
  kBadTrailerSignature,
  kNoTrailerBeforeCertificateTable,
  kSizesExceedFile,
  kHeaderMismatch,
  kDirectoryTooSmall,
  kOutOfMemory,
  kDirectoryCrc,
  kNameOffsetOutOfRange,
  kEntryStartOutOfRange,
  kEntryEndOutOfRange,
  kDataCrc,
  // Version 2.
  kBlocksUnsupported,
  kDirectoryReservedNotZero,
  kBlockTableTooLarge,
  kBlockReservedNotZero,
  kBlockMethodUnknown,
  kBlockSizeOutOfRange,
  kStoredBlockSizeMismatch,
  kBlockPropertiesInvalid,
  kBlockChainBroken,
  kPackedSizesMismatch,
  kEntryNotContiguous,
  kEntryPastUnpackedEnd,
  kUnpackedDataNotCovered,
};

// A short English sentence for tools; the installer itself shows nothing.
const char* DescribePackageCheck(PackageCheck check);

struct PackageReport {
  PackageCheck check = PackageCheck::kOk;
  PackageHeader header;        // as read from the trailer, once it was read
  uint64_t file_size = 0;
  // Just past the trailer: the file's size, or in a signed file the
  // certificate table's offset less the signer's zero padding.
  uint64_t package_end = 0;
  uint64_t header_offset = 0;  // H
  uint64_t data_start = 0;     // D
  uint32_t bad_entry = 0;      // index of the entry a per-entry check failed on
  uint32_t bad_block = 0;      // index of the block a per-block check failed on
  uint32_t block_count = 0;    // version 2, once the directory was read
  // The size of what the entries address: data_size in version 1, the
  // blocks' unpacked sizes added up in version 2.
  uint64_t unpacked_size = 0;
  // Data directory 4 when it locates a table that ends the file (the file
  // is signed); size 0 when there is none. The certificates are not judged.
  uint32_t certificate_table_offset = 0;
  uint32_t certificate_table_size = 0;
};

PackageReport VerifyPackage(PackageSource& source, EntrySink& sink);

// The PE headers at the start of a source of `size` bytes; false when there
// are none (the source is then no Windows program, or a damaged one).
bool ReadPeHeaders(PackageSource& source, uint64_t size, PeHeaders* headers);

}  // namespace zt
