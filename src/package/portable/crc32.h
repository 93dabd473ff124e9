// CRC-32 as zlib computes it (reflected, polynomial 0xEDB88320).
// Portable: shared by the installer stub, the packer, tests and benchmarks.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace zt {

// Continues a CRC over more bytes: start with 0, pass each result back in.
// Same contract as zlib's crc32(crc, buf, len).
uint32_t Crc32Update(uint32_t crc, const void* data, size_t size);

inline uint32_t Crc32(const void* data, size_t size) { return Crc32Update(0, data, size); }

// The individual implementations, exposed so that tests can hold each one
// against the plain table and benchmarks can time them apart.
namespace crc32_impl {
uint32_t Bytewise(uint32_t crc, const void* data, size_t size);
uint32_t SliceBy8(uint32_t crc, const void* data, size_t size);
// Carry-less multiply folding; only valid when HaveClmul() is true.
uint32_t Clmul(uint32_t crc, const void* data, size_t size);
bool HaveClmul();
}  // namespace crc32_impl

}  // namespace zt
