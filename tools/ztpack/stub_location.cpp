/*
 * Looks for the stub beside ztpack, then in the installed prefix, and returns the first regular
 * file found, or "".
 */
#include "ztpack/stub_location.h"

#include "ztpack/commands.h"
#include "ztpack/platform.h"

namespace ztpack {

std::string DefaultStub() {
  const std::string folder = ProgramFolder();
  for (const std::string& path : {JoinPath(folder, kStubName), JoinPath(folder, kInstalledStub)}) {
    if (StatPath(path).kind == FileStatus::kFile) return path;
  }
  return "";
}

}  // namespace ztpack
