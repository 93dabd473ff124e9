#include "package/portable/x86_filter.h"

#include "package/portable/package_format.h"

namespace zt {

size_t X86Convert(uint8_t* data, size_t size, uint32_t position, X86Direction direction) {
  size_t i = 0;
  while (size - i >= 5) {
    if ((data[i] & 0xFE) != 0xE8) {
      ++i;
      continue;
    }
    // Converted or not, the operand is passed over: no later conversion
    // can touch the bytes this decision read, so both directions decide alike.
    const uint8_t top = data[i + 4];
    if (top != 0x00 && top != 0xFF) {
      i += 5;
      continue;
    }
    const uint32_t next = position + uint32_t(i) + 5;
    const uint32_t value = LoadU32(data + i + 1);
    uint32_t result = direction == X86Direction::kEncode ? value + next : value - next;
    // Modulo 2^25, sign-extended from bit 24: the top byte is 00 or FF again.
    result &= 0x1FFFFFF;
    if (result & 0x1000000) result |= 0xFE000000;
    StoreU32(data + i + 1, result);
    i += 5;
  }
  return i;
}

}  // namespace zt
