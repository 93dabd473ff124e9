#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "package/portable/package_writer.h"
#include "pe_test_image.h"

namespace zt {
namespace {

using Bytes = std::vector<uint8_t>;

// The file cut into pieces of `piece` bytes (the last one shorter), added
// last to first as the packer might, without the field's four bytes and
// without the pieces that are all zeros, as holes are left out.
uint32_t Streamed(const Bytes& file, size_t field, size_t piece) {
  struct Range {
    size_t at, size;
  };
  std::vector<Range> ranges;
  for (size_t at = 0; at < file.size(); at += piece) {
    const size_t end = std::min(file.size(), at + piece);
    // What lies before the field and what lies after it, either maybe empty.
    const size_t cut = std::clamp(field, at, end), resume = std::clamp(field + 4, at, end);
    ranges.push_back({at, cut - at});
    ranges.push_back({resume, end - resume});
  }
  PeChecksum checksum;
  for (auto r = ranges.rbegin(); r != ranges.rend(); ++r) {
    const uint8_t* p = file.data() + r->at;
    if (std::all_of(p, p + r->size, [](uint8_t b) { return b == 0; })) continue;
    checksum.Add(r->at, p, r->size);
  }
  return checksum.Value(file.size());
}

Bytes Random(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (uint8_t& b : bytes) b = uint8_t(random());
  return bytes;
}

TEST(PeChecksum, AgreesWithTheWordByWordDefinitionHoweverTheFileArrives) {
  Bytes runs = Random(300000, 7);
  std::fill(runs.begin() + 1000, runs.begin() + 200000, 0);  // a hole across whole pieces
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"one byte", {0xA5}},
      {"odd length: the last byte is a low half", Random(33, 1)},
      {"sizes around the 16-byte lanes", Random(47, 2)},
      {"all zeros: the length alone", Bytes(4099, 0)},
      {"all ones: every word folds to 0xFFFF", Bytes(1000, 0xFF)},
      {"a sum of exactly 0xFFFF is 0xFFFF, not 0", {0x01, 0x00, 0xFE, 0xFF}},
      {"past one 256 KiB block, odd", Random((1 << 18) + 4101, 3)},
      {"more than 2^16 words of 0xFFFF", Bytes(3 << 17, 0xFF)},
      {"a run of zeros", runs},
  };
  for (const auto& c : cases) {
    const size_t field = test::ChecksumAt();
    const uint32_t expected = test::PeChecksumByDefinition(c.file.data(), c.file.size(), field);
    for (size_t piece : {size_t(1) << 20, size_t(65536), size_t(4097), size_t(33), size_t(3)}) {
      if (c.file.size() / piece > 200000) continue;  // byte by byte only where it is quick
      EXPECT_EQ(Streamed(c.file, field, piece), expected) << c.what << ", pieces of " << piece;
    }
  }
}

}  // namespace
}  // namespace zt
