// Loading code only from the system folder. Installers run from download
// folders that may hold anything: a DLL of a common name placed beside the
// installer must never run inside it.
#pragma once

#include <windows.h>

namespace zt {

// Restricts the search for DLLs loaded from now on to the system folder.
// Called first thing, before anything loads a DLL by name. Where the
// platform lacks the call it only drops the current folder from the search.
void RestrictDllSearchToSystemFolder();

// Loads a DLL by its full path in the system folder; null when it is not
// there. The module stays loaded for the life of the process.
HMODULE LoadSystemLibrary(const char* file_name);

// A kernel32 function that older systems lack: looked up, not imported,
// since an import would keep the installer from starting there at all.
// Null where the system has none.
template <typename Function>
Function KernelFunction(const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), name)));
}

}  // namespace zt
