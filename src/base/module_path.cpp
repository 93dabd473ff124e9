#include "base/module_path.h"

#include "base/portable/text_capacity.h"

namespace zt {

namespace {

// Only an exact spelling will do: a best-fit or default character would
// name some other folder.
bool ToAnsi(const wchar_t* wide, char* ansi, DWORD capacity) {
  BOOL lossy = FALSE;
  const int length =
      WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, ansi, int(capacity), nullptr, &lossy);
  return length > 0 && !lossy;
}

}  // namespace

bool ModulePathW(wchar_t* path, DWORD capacity) {
  const DWORD length = GetModuleFileNameW(nullptr, path, capacity);
  return length != 0 && length < capacity;
}

bool ModulePathA(char* path, DWORD capacity) {
  wchar_t wide[kTextCapacity];
  if (!ModulePathW(wide, kTextCapacity)) {
    // Systems without wide calls spell every path they give.
    const DWORD length = GetModuleFileNameA(nullptr, path, capacity);
    if (length != 0 && length < capacity) return true;
  } else if (ToAnsi(wide, path, capacity)) {
    return true;
  } else {
    wchar_t short_form[kTextCapacity];
    const DWORD length = GetShortPathNameW(wide, short_form, kTextCapacity);
    if (length != 0 && length < DWORD(kTextCapacity) && ToAnsi(short_form, path, capacity)) return true;
  }
  if (capacity != 0) path[0] = '\0';
  return false;
}

}  // namespace zt
