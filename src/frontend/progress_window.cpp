// The progress window (dialog 102): two bars, the current name and Cancel.
// It lives on the user-interface thread; the extraction run drives it.
#include <windows.h>
#include <commctrl.h>

#include "extract/extract_entry.h"
#include "res/resource_ids.h"
#include "package/package.h"

namespace zt {

namespace {

constexpr char kPackageProperty[] = "ztarcdata";
constexpr COLORREF kBarBackground = RGB(255, 255, 255);
constexpr COLORREF kBarColour = RGB(0, 0, 255);
constexpr WORD kBarMaximum = 65535;

void SetUpBar(HWND bar) {
  SendMessageA(bar, PBM_SETBKCOLOR, 0, kBarBackground);
  SendMessageA(bar, PBM_SETBARCOLOR, 0, kBarColour);
  SendMessageA(bar, PBM_SETRANGE, 0, MAKELPARAM(0, kBarMaximum));
  SendMessageA(bar, PBM_SETPOS, 0, 0);
}

BOOL OnInitDialog(HWND window, Package* package) {
  SetPropA(window, kPackageProperty, HANDLE(package));
  SetUpBar(GetDlgItem(window, kFileProgressBar));
  SetUpBar(GetDlgItem(window, kTotalProgressBar));
  SetFocus(GetDlgItem(window, IDCANCEL));
  return FALSE;
}

// Cancel stops nothing itself: the owner runs the cancel. The window goes
// at once, so that the worker's later calls on it fail instead of waiting
// for this thread.
BOOL OnCancel(HWND window) {
  const Package* package = static_cast<const Package*>(GetPropA(window, kPackageProperty));
  // A null owner would turn the post into a message for this thread.
  if (package && package->owner_window) PostMessageA(package->owner_window, WM_COMMAND, IDCANCEL, 0);
  DestroyWindow(window);
  return TRUE;
}

BOOL OnDestroy(HWND window) {
  RemovePropA(window, kPackageProperty);
  return TRUE;
}

INT_PTR CALLBACK ProgressWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog(window, reinterpret_cast<Package*>(lparam));
    case WM_COMMAND:
      return LOWORD(wparam) == IDCANCEL ? OnCancel(window) : FALSE;
    case WM_DESTROY:
      return OnDestroy(window);
  }
  return FALSE;
}

}  // namespace

int Package::CreateProgressWindow(HWND owner) {
  if (owner_window) return kFailed;
  owner_window = owner;
  // The template names the progress-bar class, which exists only once
  // registered in this process.
  INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&classes);
  progress_window.reset(CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_PROGRESS), nullptr,
                                           ProgressWindowProc, LPARAM(this)));
  return kOk;
}

}  // namespace zt
