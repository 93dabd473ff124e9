// Copying one package entry into a file.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "package/content_reader.h"
#include "package/package.h"

namespace zt {

// Told how far the copy of one entry has come: once before the first piece,
// then after each piece; asked before each piece whether to stop.
class CopyProgress {
 public:
  virtual void Copied(uint64_t written, uint64_t size) = 0;
  virtual bool StopRequested() = 0;

 protected:
  ~CopyProgress() = default;
};

enum class TargetUse {
  kNewFileOnly,  // write only a file that is made now; kNotCreated if none can be
  kReplace,      // write over an existing file, cutting what is longer
};
// ExtractEntry could not make a new file: one may exist, or the path fails.
constexpr int kNotCreated = 1;

// Writes the entry's bytes from the package's contents to the target path,
// creating missing folders and applying the entry's attributes. Stops
// (kFailed) when the progress asks it to.
int ExtractEntry(const char* target, ContentReader& contents, const PackageEntry& entry, CopyProgress& progress,
                 TargetUse use);

// True when a WM_QUIT waits in the calling thread's queue; leaves it there.
bool QuitRequested();

}  // namespace zt
