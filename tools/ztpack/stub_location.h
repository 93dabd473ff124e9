// Where ztpack finds the stub when --stub is not given.
#pragma once

#include <string>

namespace ztpack {

// The stub's path relative to ztpack's folder in an installed prefix:
// bin/ztpack with the Windows program among the shared files.
constexpr char kInstalledStub[] = "../share/ztsetup/ztsetup.exe";

// The stub beside ztpack (a build tree, a Windows folder), else the one of
// the installed prefix; "" when there is neither.
std::string DefaultStub();

}  // namespace ztpack
