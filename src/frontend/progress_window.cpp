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
// Sent by the worker as the run ends: the last report is shown, then the
// window is hidden.
constexpr UINT kRunEnded = WM_APP + 1;
// 25 refreshes a second: smooth to the eye, and a cost the copy never sees.
constexpr UINT_PTR kRefreshTimer = 1;
constexpr UINT kRefreshMilliseconds = 40;
constexpr COLORREF kBarBackground = RGB(255, 255, 255);
constexpr COLORREF kBarColour = RGB(0, 0, 255);
constexpr WORD kBarMaximum = 65535;

ProgressWindow* ProgressOf(HWND window) { return static_cast<ProgressWindow*>(GetPropA(window, kWindowProperty)); }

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
  SetTimer(window, kRefreshTimer, kRefreshMilliseconds, nullptr);
  return FALSE;
}

// Cancel stops nothing itself: the owner runs the cancel. The window goes
// first, so that the worker's later calls on it fail instead of waiting for
// this thread. Posted, so that the owner's wait for the worker does not run
// inside this window's handler; should the queue refuse it, the owner, a
// window of this thread, is called at once instead of losing the cancel.
BOOL OnCancel(HWND window) {
  const ProgressWindow* progress = ProgressOf(window);
  const HWND owner = progress ? progress->owner() : nullptr;
  DestroyWindow(window);
  // A null owner would turn the post into a message for this thread.
  if (owner && !PostMessageA(owner, WM_COMMAND, IDCANCEL, 0)) SendMessageA(owner, WM_COMMAND, IDCANCEL, 0);
  return TRUE;
}

BOOL OnRunEnded(HWND window) {
  if (ProgressWindow* progress = ProgressOf(window)) progress->Refresh();
  ShowWindow(window, SW_HIDE);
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
    case WM_TIMER:
      if (ProgressWindow* progress = ProgressOf(window)) progress->Refresh();
      return TRUE;
    case kRunEnded:
      return OnRunEnded(window);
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
  return kOk;
}

// Both wait for the window's thread, which keeps serving sent messages
// while it waits for the worker. Once the window is gone, both fail at once.
void ProgressWindow::RunStarted() { ShowWindow(window_.get(), SW_SHOW); }

void ProgressWindow::RunEnded() {
  if (window_) SendMessageA(window_.get(), kRunEnded, 0, 0);
}

void ProgressWindow::ShowCount(uint32_t ordinal, uint32_t count) {
  const CriticalSection::Hold hold(lock_);
  reported_.ordinal = ordinal;
  reported_.count = count;
}

void ProgressWindow::ShowName(const char* name) {
  const CriticalSection::Hold hold(lock_);
  lstrcpynA(name_, name, sizeof name_);
  ++reported_.name_serial;
}

void ProgressWindow::ShowBytes(uint64_t entry_written, uint64_t entry_size, uint64_t run_written,
                               uint64_t run_size) {
  const CriticalSection::Hold hold(lock_);
  if (entry_size != 0) reported_.file_position = ProgressPosition(entry_written, entry_size);
  if (run_size != 0) reported_.total_position = ProgressPosition(run_written, run_size);
}

// Changes only what differs, so that an idle tick paints nothing. The name
// is shortened with an ellipsis to the line's width, measured with the
// device context's own font.
void ProgressWindow::Refresh() {
  Report report;
  char name[kTextCapacity];
  {
    const CriticalSection::Hold hold(lock_);
    report = reported_;
    if (report.name_serial != shown_.name_serial) lstrcpyA(name, name_);
  }
  const HWND window = window_.get();
  if (report.ordinal != shown_.ordinal || report.count != shown_.count) {
    char title[kTextCapacity];
    FormatCopyTitle(report.ordinal, report.count, title, sizeof title);
    SetWindowTextA(window, title);
  }
  if (report.name_serial != shown_.name_serial) {
    const HWND line = GetDlgItem(window, IDC_CURRENT_NAME);
    const WindowDC dc(line);
    RECT client = {};
    GetClientRect(line, &client);
    if (dc.get()) PathCompactPathA(dc.get(), name, UINT(client.right - client.left));
    SetWindowTextA(line, name);
  }
  if (report.file_position != shown_.file_position) {
    SendDlgItemMessageA(window, IDC_FILE_PROGRESS, PBM_SETPOS, WPARAM(report.file_position), 0);
  }
  if (report.total_position != shown_.total_position) {
    SendDlgItemMessageA(window, IDC_TOTAL_PROGRESS, PBM_SETPOS, WPARAM(report.total_position), 0);
  }
  shown_ = report;
}

uint32_t ProgressWindow::AskOverwrite(const OverwriteQuery& query) { return zt::AskOverwrite(owner_, query); }

}  // namespace zt
