/*
 * Narrows where DLLs load from, preferring SetDefaultDllDirectories and otherwise dropping the
 * current folder, and loads named DLLs by their full system-folder path.
 */
#include "base/system_dlls.h"

#include <shlwapi.h>

namespace zt {

void RestrictDllSearchToSystemFolder() {
  const auto set_default = KernelFunction<BOOL(WINAPI*)(DWORD)>("SetDefaultDllDirectories");
  if (set_default && set_default(LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
  if (const auto set_directory = KernelFunction<BOOL(WINAPI*)(const char*)>("SetDllDirectoryA")) set_directory("");
}

HMODULE LoadSystemLibrary(const char* file_name) {
  char path[MAX_PATH];
  const UINT length = GetSystemDirectoryA(path, MAX_PATH);
  // A length of MAX_PATH or more means the system folder's name did not fit.
  if (length == 0 || length >= MAX_PATH || !PathAppendA(path, file_name)) return nullptr;
  return LoadLibraryA(path);
}

}  // namespace zt
