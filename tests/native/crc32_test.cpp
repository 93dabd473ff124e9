/*
 * Checks each CRC-32 implementation against zlib's crc32 through one parameterized suite, where
 * kImpls lists the bytewise, slice-by-8 and carry-less-multiply versions beside the public
 * Crc32Update, and each test runs once per entry. SetUp skips the Clmul entry where HaveClmul
 * reports false, so the suite passes on any CPU. Every call passes a running CRC as its first
 * argument, so the implementations must chain: the CRC of a later piece continues from that of the
 * pieces before it.
 */
#include "package/portable/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <vector>

namespace {

using Impl = uint32_t (*)(uint32_t, const void*, size_t);

// needs_clmul marks the entry that uses carry-less multiply instructions; SetUp reads it to skip
// that entry where the CPU cannot run it.
struct NamedImpl {
  const char* name;
  Impl fn;
  bool needs_clmul;
};

// gtest looks up this PrintTo to show a parameter in failure messages, so a failure names the
// implementation instead of dumping the struct's bytes.
void PrintTo(const NamedImpl& impl, std::ostream* os) { *os << impl.name; }

const NamedImpl kImpls[] = {
    {"Bytewise", zt::crc32_impl::Bytewise, false},
    {"SliceBy8", zt::crc32_impl::SliceBy8, false},
    {"Clmul", zt::crc32_impl::Clmul, true},
    {"Crc32Update", zt::Crc32Update, false},
};

// The same seed always gives the same bytes, so a failing case repeats exactly; each byte is the
// low 8 bits of one mt19937 output.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

class Crc32ImplTest : public ::testing::TestWithParam<NamedImpl> {
 protected:
  void SetUp() override {
    if (GetParam().needs_clmul && !zt::crc32_impl::HaveClmul())
      GTEST_SKIP() << "CPU lacks PCLMULQDQ";
  }
};

TEST_P(Crc32ImplTest, KnownVectors) {
  const Impl f = GetParam().fn;
  EXPECT_EQ(f(0, "", 0), 0u);
  EXPECT_EQ(f(0, "123456789", 9), 0xCBF43926u);
  EXPECT_EQ(f(0x1234, "x", 0), 0x1234u);  // nothing fed, nothing changes
  const std::vector<uint8_t> zeros(4096, 0), ones(4096, 0xFF);
  // Runs of 4096 zeros and 4096 0xFF bytes, with zlib giving the expected value for each.
  EXPECT_EQ(f(0, zeros.data(), zeros.size()),
            crc32(0, zeros.data(), static_cast<uInt>(zeros.size())));
  EXPECT_EQ(f(0, ones.data(), ones.size()),
            crc32(0, ones.data(), static_cast<uInt>(ones.size())));
}

// Every length through the short paths and the folding loop's edges, at every
// 16-byte misalignment, starting from a non-trivial CRC.
TEST_P(Crc32ImplTest, MatchesZlibOverLengthsAndAlignments) {
  const Impl f = GetParam().fn;
  const std::vector<uint8_t> buf = RandomBytes(1 << 20, 1);
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  // (1 << 20) - 16 keeps align + n inside the 1 MiB buffer for every align up to 15: 15 + 1048560
  // = 1048575.
  for (size_t n : {1023u, 1024u, 4095u, 65536u + 7u, (1u << 20) - 16u}) lengths.push_back(n);
  for (size_t align = 0; align < 16; ++align) {
    for (size_t n : lengths) {
      const uint8_t* p = buf.data() + align;
      // The seed differs per length and is never 0 here, e.g. n = 0 gives 0x9E3779B9, so
      // mishandling the incoming CRC shows.
      const uint32_t seed = 0x9E3779B9u * static_cast<uint32_t>(n + 1);
      const uint32_t want = crc32(seed, p, static_cast<uInt>(n));
      ASSERT_EQ(f(seed, p, n), want) << "len " << n << " align " << align;
      // Bytewise is held to zlib on every case too, as a baseline beside the implementation under
      // test.
      ASSERT_EQ(zt::crc32_impl::Bytewise(seed, p, n), want) << "len " << n << " align " << align;
    }
  }
}

TEST_P(Crc32ImplTest, SplitAtRandomPointsMatchesWhole) {
  const Impl f = GetParam().fn;
  const std::vector<uint8_t> buf = RandomBytes(200000, 2);
  const uint32_t whole = crc32(0, buf.data(), static_cast<uInt>(buf.size()));
  std::mt19937 rng(3);
  for (int trial = 0; trial < 50; ++trial) {
    uint32_t crc = 0;
    size_t pos = 0;
    while (pos < buf.size()) {
      // Mostly short pieces so that splits land inside the folding blocks.
      const size_t max_piece = trial % 2 ? 200 : 20000;
      // A piece may be 0 bytes, which checks that an empty call leaves the CRC as it was; the last
      // piece is clipped to what remains.
      const size_t n = std::min<size_t>(rng() % (max_piece + 1), buf.size() - pos);
      crc = f(crc, buf.data() + pos, n);
      pos += n;
    }
    ASSERT_EQ(crc, whole) << "trial " << trial;
  }
}

// The lambda makes each test's name end in the implementation's name, e.g.
// All/Crc32ImplTest.KnownVectors/Clmul.
INSTANTIATE_TEST_SUITE_P(All, Crc32ImplTest, ::testing::ValuesIn(kImpls),
                         [](const ::testing::TestParamInfo<NamedImpl>& i) { return i.param.name; });

}  // namespace
