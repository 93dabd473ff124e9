// Random bytes through the package checks: no crash, no over-read, no
// allocation larger than the input can justify.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "package/portable/crc32.h"
#include "package/portable/memory_source.h"
#include "package/portable/package_verify.h"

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
    return true;
  }
};

// Random bytes almost never carry matching CRCs, which would keep the fuzzer
// in front of the directory forever. Where the trailer's sizes fit, this
// writes the right CRCs into the header and the trailer.
void FixCrcs(std::vector<uint8_t>& file) {
  using namespace zt;
  if (file.size() < kMinPackageSize) return;
  uint8_t* trailer = file.data() + file.size() - kTrailerSize;
  const uint64_t data_size = LoadU64(trailer + 0);
  const uint32_t directory_size = LoadU32(trailer + 12);
  const uint64_t room = file.size() - kMinPackageSize;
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

// The first byte chooses between the bytes as they are and the bytes with
// their CRCs made to match.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t input_size) {
  if (input_size == 0) return 0;
  std::vector<uint8_t> file(input + 1, input + input_size);
  if (input[0] & 1) FixCrcs(file);
  const uint8_t* data = file.data();
  const size_t size = file.size();
  zt::MemorySource source(data, size);
  CheckingSink sink;
  const zt::PackageReport report = zt::VerifyPackage(source, sink);
  if (report.check == zt::PackageCheck::kOk && report.data_start + report.header.data_size + 32 != size) {
    __builtin_trap();
  }
  return 0;
}
