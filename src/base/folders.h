// Creating the folders that a file path needs.
#pragma once

namespace zt {

// Creates every missing folder above the path, outermost first. kFailed when
// one cannot be made or the path does not fit a text field; callers may
// ignore it and let the file's own creation tell.
int EnsureParentDirectories(const char* path);
// Creates the folder and the missing ones above it.
int EnsureFolder(const char* folder);

}  // namespace zt
