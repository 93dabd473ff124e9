// Producing a package: the directory for a fixed order of entries and the
// header and trailer around it. Used by the packer and by tests; the stub
// never writes packages.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "package/package_format.h"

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

// Header, directory, data and trailer in one buffer, for small packages.
std::vector<uint8_t> BuildPackage(const std::vector<PackageItem>& items, const std::vector<std::string>& contents);

}  // namespace zt
