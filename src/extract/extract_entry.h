// Copying one package entry into a file.
#pragma once

#include <windows.h>
#include <stdint.h>

namespace zt {

class Package;

// Progress-bar controls of the progress window.
constexpr int kFileProgressBar = 1015;
constexpr int kTotalProgressBar = 1017;

// Writes the size bytes at offset of the package file to the target path,
// creating missing folders, cutting a longer existing file and applying the
// entry's attributes. Moves the progress window's bars as it goes and stops
// (kFailed) when a quit request is waiting in the calling thread's queue.
int ExtractEntry(const char* target, HANDLE package_file, uint64_t offset, uint64_t size, uint32_t attributes,
                 const Package& package);

// True when a WM_QUIT waits in the calling thread's queue; leaves it there.
bool QuitRequested();

}  // namespace zt
