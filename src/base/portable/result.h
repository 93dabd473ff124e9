// How an operation tells its caller that it failed: one value, carried up
// to the operation's boundary by early returns.
#pragma once

namespace zt {

constexpr int kOk = 0;
constexpr int kFailed = -1;

}  // namespace zt
