#include "package/portable/x86_filter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace zt {
namespace {

using Bytes = std::vector<uint8_t>;

// The stub's own bytes: real x86 code, full of calls and jumps.
Bytes RealPe() {
  std::ifstream in(ZT_TEST_PE_FILE, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Random bytes where one in eight is E8 or E9 and many operands are near
// (top byte 00 or FF), so that conversions chain and overlap candidates.
Bytes CallHeavyRandom(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes b(size);
  for (uint8_t& byte : b) {
    const unsigned r = random();
    byte = r % 8 == 0 ? uint8_t(0xE8 + (r >> 8) % 2) : r % 8 == 1 ? uint8_t((r >> 8) % 2 ? 0x00 : 0xFF) : uint8_t(r >> 16);
  }
  return b;
}

// The block as the encoder filters it: all at once.
Bytes Encode(Bytes b) {
  X86Convert(b.data(), b.size(), 0, X86Direction::kEncode);
  return b;
}

// The way the installer undoes it: pieces of `piece` bytes, each behind
// the bytes the previous one held back.
Bytes DecodeInPieces(const Bytes& filtered, size_t piece) {
  Bytes out, pending;
  uint32_t position = 0;
  for (size_t at = 0; at < filtered.size(); at += piece) {
    const size_t n = std::min(piece, filtered.size() - at);
    pending.insert(pending.end(), filtered.begin() + at, filtered.begin() + at + n);
    size_t final_bytes = X86Convert(pending.data(), pending.size(), position, X86Direction::kDecode);
    EXPECT_GE(final_bytes + 4, pending.size());
    if (at + n == filtered.size()) final_bytes = pending.size();  // the block ends: nothing to wait for
    out.insert(out.end(), pending.begin(), pending.begin() + final_bytes);
    pending.erase(pending.begin(), pending.begin() + final_bytes);
    position += uint32_t(final_bytes);
  }
  return out;
}

TEST(X86Filter, WorkedExamples) {
  const struct {
    const char* what;
    uint32_t position;
    Bytes plain;
    Bytes filtered;
  } cases[] = {
      {"call +0 at 0 becomes 5", 0, {0xE8, 0, 0, 0, 0}, {0xE8, 5, 0, 0, 0}},
      {"jmp -5 at 0 becomes 0", 0, {0xE9, 0xFB, 0xFF, 0xFF, 0xFF}, {0xE9, 0, 0, 0, 0}},
      {"block offset counts, not the piece's", 0x100, {0xE8, 1, 0, 0, 0}, {0xE8, 0x06, 0x01, 0, 0}},
      {"sum past 2^24 wraps into the negative half", 10, {0xE8, 0xFF, 0xFF, 0xFF, 0x00}, {0xE8, 0x0E, 0, 0, 0xFF}},
      {"far target (top byte 0x12) stays", 0, {0xE8, 1, 2, 3, 0x12}, {0xE8, 1, 2, 3, 0x12}},
      {"a far operand is passed over too, E8s in it included", 0, {0xE8, 0xE8, 0, 0, 0x12, 0xE8, 0, 0, 0, 0},
       {0xE8, 0xE8, 0, 0, 0x12, 0xE8, 0x0A, 0, 0, 0}},
      {"scan skips a converted operand", 0, {0xE8, 0xE8, 0, 0, 0, 0xE8, 0, 0, 0, 0},
       {0xE8, 0xED, 0, 0, 0, 0xE8, 0x0A, 0, 0, 0}},
      {"four bytes at the end stay", 0, {0xE8, 0, 0, 0}, {0xE8, 0, 0, 0}},
      {"other opcodes stay", 0, {0xEA, 0, 0, 0, 0}, {0xEA, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    Bytes b = c.plain;
    X86Convert(b.data(), b.size(), c.position, X86Direction::kEncode);
    EXPECT_EQ(b, c.filtered) << c.what;
    X86Convert(b.data(), b.size(), c.position, X86Direction::kDecode);
    EXPECT_EQ(b, c.plain) << c.what;
  }
}

TEST(X86Filter, DecodingInAnyPiecesUndoesEncoding) {
  Bytes pe = RealPe();
  if (pe.empty()) GTEST_SKIP() << "no stub at " << ZT_TEST_PE_FILE;
  const struct {
    const char* what;
    Bytes plain;
  } inputs[] = {
      {"the stub", pe},
      {"uniform random", [] {
         std::mt19937 random(2);
         Bytes b(200003);
         for (uint8_t& byte : b) byte = uint8_t(random());
         return b;
       }()},
      // Far operands among near ones, with E8s inside them: where a scan
      // that resumed inside a left-alone operand would decide differently.
      {"call-heavy random", CallHeavyRandom(300001, 1)},
      {"call-heavy random, other seed", CallHeavyRandom(300001, 7)},
  };
  for (const auto& input : inputs) {
    const Bytes filtered = Encode(input.plain);
    for (size_t piece : {size_t(1), size_t(7), size_t(65536), input.plain.size()}) {
      EXPECT_EQ(DecodeInPieces(filtered, piece), input.plain) << input.what << ", pieces of " << piece;
    }
  }
  // The filter must have had work to do on real code.
  const Bytes filtered = Encode(pe);
  size_t changed = 0;
  for (size_t i = 0; i < pe.size(); ++i) changed += filtered[i] != pe[i];
  EXPECT_GT(changed, pe.size() / 100);
}

}  // namespace
}  // namespace zt
