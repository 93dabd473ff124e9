// The size of the installer's fixed text fields: paths, settings values and
// window texts fit in a buffer of this many bytes, terminator included.
#pragma once

namespace zt {

constexpr int kTextCapacity = 4096;

}  // namespace zt
