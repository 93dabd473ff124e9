#include "base/folders.h"

#include <windows.h>
#include <shlwapi.h>
#include <stdint.h>
#include <string.h>

#include "base/portable/result.h"
#include "base/portable/text_capacity.h"

namespace zt {

namespace {

// A folder name of this length or less is a drive root such as C:\ or empty.
constexpr int kRootLength = 3;

bool Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

int EnsureParentDirectories(const char* path) {
  char folder[kTextCapacity];
  // A cut path would name other folders; make none.
  if (lstrlenA(path) >= kTextCapacity) return kFailed;
  lstrcpyA(folder, path);
  PathRemoveFileSpecA(folder);
  return EnsureFolder(folder);
}

// Climbs to the nearest folder that exists, then creates the ones below it
// going back down. Iterative, since a path may hold two thousand levels.
int EnsureFolder(const char* folder) {
  const int length = lstrlenA(folder);
  if (length >= kTextCapacity) return kFailed;
  char path[kTextCapacity];
  lstrcpyA(path, folder);

  uint16_t missing[kTextCapacity];  // lengths of the missing folders, innermost first
  int count = 0;
  for (int current = length; current > kRootLength && !Exists(path);) {
    missing[count++] = uint16_t(current);
    PathRemoveFileSpecA(path);
    const int parent = lstrlenA(path);
    if (parent >= current) break;  // nothing left to remove
    current = parent;
  }
  while (count > 0) {
    const int prefix = missing[--count];
    memcpy(path, folder, size_t(prefix));
    path[prefix] = '\0';
    if (!CreateDirectoryA(path, nullptr)) return kFailed;
  }
  return kOk;
}

}  // namespace zt
