// Contents that ztpack --compress packs as a chain of two blocks (they pass
// 8 MiB), made alike on every host: text, code whose calls reach a few
// functions (so that the x86 filter is chosen) and noise. The Linux and the
// Windows ztpack must pack them into the same bytes: the CRC-32 of the
// packed blocks (the package's data_crc32, which neither names nor times
// reach) is fixed here and changes only with the packer's choices.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace ztpack {
namespace chain_payload {

constexpr uint32_t kPackedCrc32 = 0x763C333C;

struct File {
  const char* name;
  std::string contents;
};

inline std::vector<File> Files() {
  uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  std::string text;
  while (text.size() < (4u << 20)) text += "entry " + std::to_string(next() % 5000) + " of the reference\r\n";
  std::string code = "MZ";
  while (code.size() < (3u << 20)) {
    if (next() % 8 != 0) {
      code += char(next());
      continue;
    }
    const uint32_t operand = 0x1000 + next() % 64 * 16 - uint32_t(code.size() + 5);
    code += '\xE8';
    for (int shift = 0; shift < 32; shift += 8) code += char(operand >> shift);
  }
  std::string noise;
  while (noise.size() < (2u << 20)) noise += char(next());
  return {{"a.txt", text}, {"b.exe", code}, {"c.bin", noise}};
}

}  // namespace chain_payload
}  // namespace ztpack
