// The running program's own path. Installers are saved in folders whose
// names the ANSI code page may not spell (José, Hangul): the wide path
// always opens the program's file; the ANSI path, which the ANSI calls that
// take folders need, falls back to the short (8.3) form, which the file
// system spells in plain characters where it keeps short names.
#pragma once

#include <windows.h>

namespace zt {

// False when the path does not fit or the system has no wide calls.
bool ModulePathW(wchar_t* path, DWORD capacity);

// The long form when the code page spells it, else the short form; false,
// and an empty path, when neither can be spelled or fits.
bool ModulePathA(char* path, DWORD capacity);

}  // namespace zt
