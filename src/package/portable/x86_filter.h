// The x86 branch filter of version-2 blocks (method 2). Calls and jumps
// (E8/E9 with a 32-bit relative target) carry targets that differ at every
// call site; turned into absolute ones they repeat, and LZMA finds them.
// Only targets within 16 MiB either way are turned, and their stored form
// stays within that range; every E8/E9 passes over its operand whether it
// is turned or not. So the decoder reads the same opcode and top byte at
// every step as the encoder did, and undoes each block exactly.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace zt {

enum class X86Direction : uint8_t { kEncode, kDecode };

// Converts bytes of one block in place; data[0] lies at `position`, an
// offset from the block's start. Returns how many leading bytes are final.
// The rest (at most 4) begin an instruction whose operand is not all in
// `data`: pass them again at the front of the block's next piece, or, when
// the block ends with them, keep them as they are.
size_t X86Convert(uint8_t* data, size_t size, uint32_t position, X86Direction direction);

}  // namespace zt
