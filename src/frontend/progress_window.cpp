#include "frontend/progress_window.h"

#include <commctrl.h>
#include <shlwapi.h>

#include "base/portable/result.h"
#include "base/system_dlls.h"
#include "base/portable/text_capacity.h"
#include "extract/portable/extract_rules.h"
#include "frontend/overwrite_dialog.h"
#include "frontend/portable/ui_texts.h"
#include "res/resource_ids.h"

namespace zt {

namespace {

constexpr char kWindowProperty[] = "ztarcdata";
// Posted by the worker when new bar positions wait to be shown.
constexpr UINT kRefreshBars = WM_APP + 1;
constexpr COLORREF kBarBackground = RGB(255, 255, 255);
constexpr COLORREF kBarColour = RGB(0, 0, 255);
constexpr WORD kBarMaximum = 65535;

void SetUpBar(HWND bar) {
  SendMessageA(bar, PBM_SETBKCOLOR, 0, kBarBackground);
  SendMessageA(bar, PBM_SETBARCOLOR, 0, kBarColour);
  SendMessageA(bar, PBM_SETRANGE, 0, MAKELPARAM(0, kBarMaximum));
  SendMessageA(bar, PBM_SETPOS, 0, 0);
}

BOOL OnInitDialog(HWND window, ProgressWindow* progress) {
  SetPropA(window, kWindowProperty, HANDLE(progress));
  SetUpBar(GetDlgItem(window, IDC_FILE_PROGRESS));
  SetUpBar(GetDlgItem(window, IDC_TOTAL_PROGRESS));
  SetFocus(GetDlgItem(window, IDCANCEL));
  return FALSE;
}

// Cancel stops nothing itself: the owner runs the cancel. The window goes
// at once, so that the worker's later calls on it fail instead of waiting
// for this thread.
BOOL OnCancel(HWND window) {
  const ProgressWindow* progress = static_cast<const ProgressWindow*>(GetPropA(window, kWindowProperty));
  // A null owner would turn the post into a message for this thread.
  if (progress && progress->owner()) PostMessageA(progress->owner(), WM_COMMAND, IDCANCEL, 0);
  DestroyWindow(window);
  return TRUE;
}

BOOL OnDestroy(HWND window) {
  RemovePropA(window, kWindowProperty);
  return TRUE;
}

INT_PTR CALLBACK ProgressWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog(window, reinterpret_cast<ProgressWindow*>(lparam));
    case WM_COMMAND:
      return LOWORD(wparam) == IDCANCEL ? OnCancel(window) : FALSE;
    case kRefreshBars:
      if (ProgressWindow* progress = static_cast<ProgressWindow*>(GetPropA(window, kWindowProperty))) {
        progress->RefreshBars();
      }
      return TRUE;
    case WM_DESTROY:
      return OnDestroy(window);
  }
  return FALSE;
}


// The template names the progress-bar class, which exists only once the
// common controls have registered it in this process. Their DLL is loaded
// from the system folder, never found beside the installer.
void RegisterProgressBarClass() {
  const auto init = ModuleFunction<BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*)>(LoadSystemLibrary("comctl32.dll"),
                                                                             "InitCommonControlsEx");
  INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_PROGRESS_CLASS};
  if (init) init(&classes);
}

}  // namespace

int ProgressWindow::Create(HWND owner) {
  if (owner_) return kFailed;
  owner_ = owner;
  RegisterProgressBarClass();
  window_.reset(CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_PROGRESS), nullptr,
                                   ProgressWindowProc, LPARAM(this)));
  if (window_) {
    file_bar_ = GetDlgItem(window_.get(), IDC_FILE_PROGRESS);
    total_bar_ = GetDlgItem(window_.get(), IDC_TOTAL_PROGRESS);
  }
  return kOk;
}

// Once the user has destroyed the window by its Cancel button, every call
// below fails at once instead of waiting for the user-interface thread.
void ProgressWindow::RunStarted() { ShowWindow(window_.get(), SW_SHOW); }

void ProgressWindow::RunEnded() { ShowWindow(window_.get(), SW_HIDE); }

void ProgressWindow::ShowCount(uint32_t ordinal, uint32_t count) {
  char title[kTextCapacity];
  FormatCopyTitle(ordinal, count, title, sizeof title);
  SetWindowTextA(window_.get(), title);
}

// Shortened with an ellipsis to the line's width, measured with the device
// context's own font.
void ProgressWindow::ShowName(const char* name) {
  const HWND line = window_ ? GetDlgItem(window_.get(), IDC_CURRENT_NAME) : nullptr;
  const WindowDC dc(line);
  if (!dc.get()) return;
  RECT client = {};
  GetClientRect(line, &client);
  char text[kTextCapacity];
  lstrcpynA(text, name, sizeof text);
  PathCompactPathA(dc.get(), text, UINT(client.right - client.left));
  SetWindowTextA(line, text);
}

// Stored, and shown by one posted refresh: the copy never waits for the
// window's thread, and however fast it goes, it cannot flood that thread's
// queue, where a backlog would hold a Cancel click up (posted messages come
// before input) and past the queue's limit posts are dropped. A null window
// would post into the calling thread's own queue, so none is.
void ProgressWindow::ShowBytes(uint64_t entry_written, uint64_t entry_size, uint64_t run_written,
                               uint64_t run_size) {
  if (entry_size != 0) InterlockedExchange(&file_position_, LONG(ProgressPosition(entry_written, entry_size)));
  if (run_size != 0) InterlockedExchange(&total_position_, LONG(ProgressPosition(run_written, run_size)));
  if (!window_ || InterlockedExchange(&refresh_posted_, 1) != 0) return;
  if (!PostMessageA(window_.get(), kRefreshBars, 0, 0)) InterlockedExchange(&refresh_posted_, 0);
}

// The flag is cleared first: a position stored while this runs posts anew.
void ProgressWindow::RefreshBars() {
  InterlockedExchange(&refresh_posted_, 0);
  const LONG file = InterlockedExchange(&file_position_, -1);
  if (file >= 0) SendMessageA(file_bar_, PBM_SETPOS, WPARAM(file), 0);
  const LONG total = InterlockedExchange(&total_position_, -1);
  if (total >= 0) SendMessageA(total_bar_, PBM_SETPOS, WPARAM(total), 0);
}

uint32_t ProgressWindow::AskOverwrite(const OverwriteQuery& query) { return zt::AskOverwrite(owner_, query); }

}  // namespace zt
