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

// A function looked up, not imported: from a DLL loaded at run time, or
// one that older systems lack, where an import would keep the installer
// from starting at all. Null where the module or the function is missing.
template <typename Function>
Function ModuleFunction(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(module ? GetProcAddress(module, name) : nullptr));
}
template <typename Function>
Function KernelFunction(const char* name) {
  return ModuleFunction<Function>(GetModuleHandleA("kernel32.dll"), name);
}

}  // namespace zt
