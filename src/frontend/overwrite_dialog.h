// The question asked before an existing file is replaced (dialog 101).
#pragma once

#include <windows.h>

namespace zt {

// Run with DialogBoxParamA and the address of an OverwriteQuery. Ends with
// the answer as an OverwriteMode: 0 to 2 from OK, 3 to 5 from the button
// for all later files; Cancel gives 2.
INT_PTR CALLBACK OverwriteDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace zt
