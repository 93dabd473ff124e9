#include "package/portable/crc32.h"

#include <string.h>

#if defined(__i386__) || defined(__x86_64__)
#define ZT_CRC32_X86 1
#include <cpuid.h>
#include <emmintrin.h>
#include <xmmintrin.h>
#include <wmmintrin.h>
#endif

namespace zt {
namespace crc32_impl {
namespace {

// The internal helpers work on the register state (the complement of the
// public CRC value), so chaining them needs no extra inversions.

// t[k][b] is the register after feeding byte b followed by k zero bytes.
// Built when the program starts rather than stored: 8 KiB less in every
// installer, for a few microseconds.
struct Tables {
  Tables() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
      t[0][i] = c;
    }
    for (int s = 1; s < 8; ++s)
      for (int i = 0; i < 256; ++i) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
  }
  uint32_t t[8][256];
};

Tables kTables;  // filled before main, read only afterwards

inline uint32_t Load32LE(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap32(v);
#endif
  return v;
}

inline uint32_t BytewiseState(uint32_t c, const uint8_t* p, size_t n) {
  const uint32_t(&t)[256] = kTables.t[0];
  while (n--) c = (c >> 8) ^ t[(c ^ *p++) & 0xFF];
  return c;
}

uint32_t SliceBy8State(uint32_t c, const uint8_t* p, size_t n) {
  const uint32_t(*t)[256] = kTables.t;
  while (n >= 8) {
    const uint32_t lo = Load32LE(p) ^ c;
    const uint32_t hi = Load32LE(p + 4);
    c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
        t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    p += 8;
    n -= 8;
  }
  return BytewiseState(c, p, n);
}

#ifdef ZT_CRC32_X86

// Folding needs one whole 16-byte block; from there on it beats the tables.
constexpr size_t kClmulMin = 16;
// Software prefetch distance: on the machine we measured, the
// hardware prefetcher alone left the folding loop waiting on memory.
constexpr size_t kPrefetchAhead = 2048;

// Folding constants x^k mod P, bit-reflected (Intel, "Fast CRC Computation
// for Generic Polynomials Using PCLMULQDQ").
#define ZT_CLMUL __attribute__((target("pclmul,sse2")))

ZT_CLMUL inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
  const __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
  const __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

ZT_CLMUL inline __m128i Load128(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// n >= 16 and a multiple of 16.
ZT_CLMUL uint32_t ClmulState(uint32_t crc, const uint8_t* p, size_t n) {
  const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);  // x^(512+-32)
  const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);  // x^(128+-32)
  const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124);
  const __m128i poly_mu = _mm_set_epi64x(0x1f7011641, 0x1db710641);
  const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);

  __m128i x0 = _mm_xor_si128(Load128(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x1;
  p += 16;
  n -= 16;
  if (n >= 48) {
    x1 = Load128(p);
    __m128i x2 = Load128(p + 16);
    __m128i x3 = Load128(p + 32);
    p += 48;
    n -= 48;
    while (n >= 64) {
      // Integer arithmetic: the address may lie past the end of the buffer.
      _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(p) + kPrefetchAhead),
                   _MM_HINT_T0);
      x0 = Fold(x0, k1k2, Load128(p));
      x1 = Fold(x1, k1k2, Load128(p + 16));
      x2 = Fold(x2, k1k2, Load128(p + 32));
      x3 = Fold(x3, k1k2, Load128(p + 48));
      p += 64;
      n -= 64;
    }
    x0 = Fold(x0, k3k4, x1);
    x0 = Fold(x0, k3k4, x2);
    x0 = Fold(x0, k3k4, x3);
  }
  for (; n >= 16; n -= 16, p += 16) x0 = Fold(x0, k3k4, Load128(p));

  // 128 -> 64 bits, appending the 32 zero bits a CRC implies.
  x0 = _mm_xor_si128(_mm_srli_si128(x0, 8), _mm_clmulepi64_si128(x0, k3k4, 0x10));
  // 96 -> 64 bits.
  x1 = _mm_srli_si128(x0, 4);
  x0 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x0, mask32), k5, 0x00), x1);
  // Barrett reduction 64 -> 32 bits.
  x1 = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x0, mask32), poly_mu, 0x10), mask32);
  x1 = _mm_clmulepi64_si128(x1, poly_mu, 0x00);
  x0 = _mm_xor_si128(x0, x1);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x0, 4)));
}

#endif  // ZT_CRC32_X86

}  // namespace

uint32_t Bytewise(uint32_t crc, const void* data, size_t size) {
  return ~BytewiseState(~crc, static_cast<const uint8_t*>(data), size);
}

uint32_t SliceBy8(uint32_t crc, const void* data, size_t size) {
  return ~SliceBy8State(~crc, static_cast<const uint8_t*>(data), size);
}

#ifdef ZT_CRC32_X86

uint32_t Clmul(uint32_t crc, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint32_t c = ~crc;
  if (size >= kClmulMin) {
    const size_t bulk = size & ~static_cast<size_t>(15);
    c = ClmulState(c, p, bulk);
    p += bulk;
    size -= bulk;
  }
  return ~SliceBy8State(c, p, size);
}

bool HaveClmul() {
  // Racy on purpose: every thread computes the same value, and relaxed
  // atomics keep that well defined without a guarded static.
  static int cached = -1;
  int v = __atomic_load_n(&cached, __ATOMIC_RELAXED);
  if (v < 0) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    v = __get_cpuid(1, &a, &b, &c, &d) && (c & bit_PCLMUL) && (d & bit_SSE2);
    __atomic_store_n(&cached, v, __ATOMIC_RELAXED);
  }
  return v != 0;
}

#else

// Kept so that callers link everywhere; HaveClmul() tells them not to use it.
uint32_t Clmul(uint32_t crc, const void* data, size_t size) { return SliceBy8(crc, data, size); }

bool HaveClmul() { return false; }

#endif  // ZT_CRC32_X86

}  // namespace crc32_impl

uint32_t Crc32Update(uint32_t crc, const void* data, size_t size) {
#ifdef ZT_CRC32_X86
  if (size >= crc32_impl::kClmulMin && crc32_impl::HaveClmul())
    return crc32_impl::Clmul(crc, data, size);
#endif
  return crc32_impl::SliceBy8(crc, data, size);
}

}  // namespace zt
