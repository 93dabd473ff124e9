// Random bytes through the package checks: no crash, no over-read, no
// allocation larger than the input can justify, and a package that passes
// lies where the checks say, in a signed input before its certificate table.
// A version-2 package that passes is then decoded entry by entry, as the
// installer copies it, and its first entry read alone, as the settings are.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "package/portable/crc32.h"
#include "package/portable/memory_source.h"
#include "package/portable/package_verify.h"
#include "package/portable/unpacked_stream.h"

namespace {

// Touches every name byte so that the sanitizers see any over-read.
class CheckingSink final : public zt::EntrySink {
 public:
  bool Begin(uint32_t, const char* names, size_t size) override {
    if (names[size] != '\0') __builtin_trap();
    return true;
  }
  bool Add(const zt::EntryRecord& entry) override {
    if (strlen(entry.name) != entry.name_length) __builtin_trap();
    entries.push_back(entry);
    return true;
  }
  bool KeepsBlocks() const override { return true; }
  bool BeginBlocks(uint32_t) override { return true; }
  bool AddBlock(const zt::BlockRecord& block) override {
    blocks.push_back(block);
    return true;
  }

  std::vector<zt::EntryRecord> entries;
  std::vector<zt::BlockRecord> blocks;
};

// Every entry in order through one stream, in pieces of a size the input
// chooses, then the first entry on its own.
void DecodeEntries(zt::PackageSource& source, const zt::PackageReport& report, const CheckingSink& sink, uint32_t piece) {
  const uint32_t block_count = uint32_t(sink.blocks.size());
  zt::UnpackedStream stream;
  if (!stream.Open(source, report.data_start, sink.blocks.data(), block_count)) __builtin_trap();
  std::vector<uint8_t> buffer(piece);
  bool ok = true;
  for (const zt::EntryRecord& entry : sink.entries) {
    if (stream.position() != entry.offset) __builtin_trap();
    for (uint64_t left = entry.size; ok && left != 0;) {
      const uint32_t n = left < piece ? uint32_t(left) : piece;
      ok = stream.Read(buffer.data(), n);
      left -= n;
    }
    if (!ok) break;
  }
  if (ok && stream.position() != report.unpacked_size) __builtin_trap();
  if (!sink.entries.empty() && sink.entries[0].size <= zt::kMaxBlockSize) {
    std::vector<uint8_t> first(size_t(sink.entries[0].size) + 1);
    const bool read = zt::ReadUnpacked(source, report.data_start, sink.blocks.data(), block_count, 0,
                                       uint32_t(sink.entries[0].size), first.data());
    // Whole blocks that streamed cleanly read cleanly alone too.
    if (ok && !read) __builtin_trap();
  }
}

class NoSink final : public zt::EntrySink {
 public:
  bool Begin(uint32_t, const char*, size_t) override { return true; }
  bool Add(const zt::EntryRecord&) override { return true; }
};

// Mutations that change the length move a signed input's end away from
// where data directory 4 says its certificate table ends. Where the input
// has PE headers and the entry points inside it, this makes the table end
// the file again.
void MendCertificateEntry(std::vector<uint8_t>& file) {
  using namespace zt;
  if (file.size() < kDosHeaderSize || file[0] != 'M' || file[1] != 'Z') return;
  const uint64_t pe = LoadU32(file.data() + 0x3C);
  if (pe + kPeHeadersSize > file.size()) return;
  const bool pe32plus = file[pe + 24] == 0x0B && file[pe + 25] == 0x02;
  uint8_t* entry = file.data() + pe + 24 + (pe32plus ? 112 : 96) + 4 * 8;
  const uint32_t offset = LoadU32(entry);
  if (offset != 0 && offset < file.size()) StoreU32(entry + 4, uint32_t(file.size() - offset));
}

// Random bytes almost never carry matching CRCs, which would keep the fuzzer
// in front of the directory forever. Where the trailer's sizes fit, this
// writes the right CRCs into the header and the trailer of the package that
// ends at `end`.
void FixCrcs(std::vector<uint8_t>& file, uint64_t end) {
  using namespace zt;
  if (end < kMinPackageSize || end > file.size()) return;
  uint8_t* trailer = file.data() + end - kTrailerSize;
  const uint64_t data_size = LoadU64(trailer + 0);
  const uint32_t directory_size = LoadU32(trailer + 12);
  const uint64_t room = end - kMinPackageSize;
  if (data_size > room || room - data_size < directory_size) return;
  uint8_t* header = file.data() + (room - data_size - directory_size);
  const uint32_t directory_crc = Crc32(header + kHeaderSize, directory_size);
  const uint32_t data_crc = Crc32(header + kHeaderSize + directory_size, size_t(data_size));
  StoreU32(header + 12, directory_crc);
  StoreU32(header + 20, data_crc);
  StoreU32(trailer + 16, directory_crc);
  StoreU32(trailer + 8, data_crc);
}

}  // namespace

// The first byte chooses what is mended before the checks: bit 1 a signed
// input's certificate entry, bit 0 the CRCs of the package where the checks
// find it; bit 2 and the bits above it the pieces a version-2 package is
// decoded in.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t input_size) {
  if (input_size == 0) return 0;
  std::vector<uint8_t> file(input + 1, input + input_size);
  if (input[0] & 2) MendCertificateEntry(file);
  if (input[0] & 1) {
    zt::MemorySource first(file.data(), file.size());
    NoSink none;
    const zt::PackageReport found = zt::VerifyPackage(first, none);
    FixCrcs(file, found.package_end ? found.package_end : file.size());
  }
  const uint8_t* data = file.data();
  const size_t size = file.size();
  zt::MemorySource source(data, size);
  CheckingSink sink;
  const zt::PackageReport report = zt::VerifyPackage(source, sink);
  if (report.package_end > size) __builtin_trap();
  if (report.check != zt::PackageCheck::kOk) return 0;
  if (report.data_start + report.header.data_size + zt::kTrailerSize != report.package_end) __builtin_trap();
  if (report.header.version == zt::kPackageVersion2) {
    DecodeEntries(source, report, sink, input[0] & 4 ? 65536 : 1u + input[0] / 8);
  }
  if (report.certificate_table_size == 0) {
    if (report.package_end != size) __builtin_trap();
    return 0;
  }
  // Signed: the package ends in its magic, then at most 7 zeros, then the
  // table, which ends the file.
  const uint64_t table = report.certificate_table_offset;
  if (table + report.certificate_table_size != size || table < report.package_end || table - report.package_end > 7 ||
      memcmp(data + report.package_end - 4, "ZQAR", 4) != 0) {
    __builtin_trap();
  }
  for (uint64_t i = report.package_end; i < table; ++i) {
    if (data[i] != 0) __builtin_trap();
  }
  return 0;
}
