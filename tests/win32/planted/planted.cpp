// Stands in for a file someone placed beside a downloaded installer: run as
// a program or loaded as a DLL, it leaves "<its own path>.ran" behind.
#include <windows.h>

namespace {

void LeaveMarker(HMODULE module) {
  char path[MAX_PATH + 8] = {};
  const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  lstrcatA(path, ".ran");
  HANDLE marker = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
}

}  // namespace

#ifdef ZT_PLANTED_DLL
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) LeaveMarker(instance);
  return TRUE;
}
#else
int main() {
  LeaveMarker(nullptr);
  return 0;
}
#endif
