// The installer's main window: the destination folder, the shortcut choice,
// OK and Cancel. Hidden while the worker runs, it receives the worker's
// result and the progress window's cancel, and ends the install.
#pragma once

#include <windows.h>

#include "frontend/install_context.h"

namespace zt {

// Creates the modeless dialog, which shows itself; null when it cannot be made.
HWND CreateDestinationDialog(InstallContext& context);

INT_PTR CALLBACK DestinationDialog(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
int CALLBACK BrowseCallback(HWND browser, UINT event, LPARAM parameter, LPARAM data);

}  // namespace zt
