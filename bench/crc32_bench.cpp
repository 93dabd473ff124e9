/*
 * Measures the throughput of four CRC-32 functions: the package's Crc32Update and SliceBy8, zlib's
 * crc32 and libdeflate_crc32. Each runs through the BM_Crc template, which takes a function
 * pointer of one signature (zlib gets a wrapper to match), over one shared pseudo-random buffer at
 * 64 KiB and at 64 MiB.
 */
#include "package/portable/crc32.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <vector>

namespace {

// One buffer for every case, filled once, so no case pays for page faults.
const unsigned char* Buffer() {
  static const std::vector<unsigned char> buf = [] {
    // 64 MiB, the largest size in Sizes, so every case reads inside the buffer.
    std::vector<unsigned char> v(64u << 20);
    uint32_t x = 12345;
    for (auto& b : v) b = static_cast<unsigned char>((x = x * 1664525u + 1013904223u) >> 24);
    return v;
  }();
  return buf.data();
}

template <uint32_t (*F)(uint32_t, const void*, size_t)>
void BM_Crc(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const unsigned char* p = Buffer();
  // Each pass starts from 0 over the same bytes; DoNotOptimize keeps the unused result from
  // letting the call be dropped.
  for (auto _ : state) benchmark::DoNotOptimize(F(0, p, n));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

// zlib takes a uInt length; the largest size here fits.
uint32_t Zlib(uint32_t crc, const void* p, size_t n) {
  return static_cast<uint32_t>(crc32(crc, static_cast<const Bytef*>(p), static_cast<uInt>(n)));
}

void Sizes(benchmark::internal::Benchmark* b) { b->Arg(64 << 10)->Arg(64 << 20); }

BENCHMARK_TEMPLATE(BM_Crc, zt::Crc32Update)->Name("Crc32Update")->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Crc, zt::crc32_impl::SliceBy8)->Name("SliceBy8")->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Crc, Zlib)->Name("zlib_crc32")->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Crc, libdeflate_crc32)->Name("libdeflate_crc32")->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
