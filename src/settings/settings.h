// The settings subsystem: what a package's settings file asks of the install
// (dialog caption, default destination, uninstall names, the file to open
// at the end, the shortcuts to offer), read from the package with its
// defaults. Uses the package reader; knows nothing of windows or of what
// the install writes.
#pragma once

#include <windows.h>

#include "base/portable/heap_buffer.h"
#include "base/portable/text_capacity.h"
#include "package/package.h"

namespace zt {

// One ShortCutN section of the settings file.
struct ShortcutSpec {
  HeapString Title;       // may hold subfolders; stays below the Programs folder
  HeapString FileName;    // always an entry that the package holds
  HeapString CreatePath;  // program group below the Programs folder; empty for the folder itself
  HeapString Argments;
};

// Text fields hold code page 932 text of at most kTextCapacity - 1 bytes.
struct SetupSettings {
  char WindowTitle[kTextCapacity] = {};
  char Destination[kTextCapacity] = {};
  // Appended again to a folder picked in the folder browser.
  char DestinationSuffix[kTextCapacity] = {};
  char AutoOpenFile[kTextCapacity] = {};
  char InfoFileName[kTextCapacity] = {};  // always one file name ending in ".inf"
  char UninstallName[kTextCapacity] = {};  // empty: no uninstall script or entry
  char RemoveRegKey[kTextCapacity] = {};
  // The product's details for the system's list of programs; all empty in
  // a package that gives none, which then registers only its name and its
  // uninstall command.
  char DisplayVersion[kTextCapacity] = {};
  char Publisher[kTextCapacity] = {};
  char DisplayIcon[kTextCapacity] = {};  // an entry the package holds, or empty
  // CommandLine=1: the package takes switches (unattended installs, a preset
  // destination, a log) and its exit codes tell installed, failed and
  // cancelled apart. Without it the command line is ignored.
  bool CommandLine = false;
  GrowableArray<ShortcutSpec> Shortcuts;
};

// Sets every field to its default, then applies the package's settings file
// if it has one. kFailed only when the file's temporary copy cannot be made
// in full; the copy never outlives the call.
int LoadSetupSettings(HWND owner, Package& package, SetupSettings* settings);

// The file-system path of a well-known shell folder (a CSIDL_ value) into a
// kTextCapacity buffer; false, and an empty buffer, when it has none.
bool ResolveSpecialFolder(HWND owner, int csidl, char* buffer);

}  // namespace zt
