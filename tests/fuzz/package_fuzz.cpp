// Random bytes through the package checks: no crash, no over-read, no
// allocation larger than the input can justify.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "package/memory_source.h"
#include "package/package_verify.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zt::MemorySource source(data, size);
  CheckingSink sink;
  const zt::PackageReport report = zt::VerifyPackage(source, sink);
  if (report.check == zt::PackageCheck::kOk && report.data_start + report.header.data_size + 32 != size) {
    __builtin_trap();
  }
  return 0;
}
