// Windows FILETIME (100-nanosecond ticks since 1601-01-01 UTC) from and to
// Unix time, and its UTC text. Portable arithmetic: the C library's gmtime
// differs between platforms before 1970.
#pragma once

#include <stdint.h>

#include <string>

namespace ztpack {

constexpr uint64_t kTicksPerSecond = 10000000;
constexpr int64_t kUnixEpochSeconds = 11644473600;  // 1601-01-01 to 1970-01-01

// Times before 1601 become 0.
uint64_t FileTimeFromUnix(int64_t seconds, uint32_t nanoseconds);
void UnixFromFileTime(uint64_t ticks, int64_t* seconds, uint32_t* nanoseconds);
// "2024-05-01T12:34:56Z" (whole seconds, UTC).
std::string FormatFileTime(uint64_t ticks);

}  // namespace ztpack
