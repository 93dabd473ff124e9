// The installer's entry point. For now it only proves its own package:
// exit code 0 when the package opens and verifies, -1 otherwise.
#include <windows.h>

#include "package/package.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  char own_path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, own_path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return zt::kFailed;
  zt::Package package;
  return package.OpenPackage(own_path);
}
