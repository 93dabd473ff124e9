/*
 * A modeless dialog that keeps the shared install context as a window property from WM_INITDIALOG
 * to WM_DESTROY. OK copies the destination and shortcut choice into the context, hides the dialog
 * and starts the worker. Cancel or the worker's posted result goes through CloseInstall, which
 * stops the worker, records the end and destroys the window. Destroying the window ends the
 * message loop.
 */
#include "frontend/destination_dialog.h"

#include <shlobj.h>
#include <shlwapi.h>

#include "frontend/install_worker.h"
#include "res/resource_ids.h"

namespace zt {

namespace {

constexpr char kContextProperty[] = "maindata";

// Only valid while the property is set, between OnInitDialog and OnDestroy.
InstallContext& ContextOf(HWND dialog) { return *static_cast<InstallContext*>(GetPropA(dialog, kContextProperty)); }

BOOL OnInitDialog(HWND dialog, InstallContext& context) {
  SetPropA(dialog, kContextProperty, &context);
  SetWindowTextA(dialog, context.Settings.WindowTitle);
  SetDlgItemTextA(dialog, IDC_DESTINATION, context.Settings.Destination);
  SetFocus(GetDlgItem(dialog, IDC_DESTINATION));
  ShowWindow(dialog, SW_SHOW);
  // FALSE tells the dialog manager that focus was already set here, so the focus stays on the
  // destination field.
  return FALSE;
}

// Whichever of the worker's result and a cancel comes first decides.
void CloseInstall(HWND dialog, InstallEnd end) {
  InstallContext& context = ContextOf(dialog);
  // StopInstallWorker waits for the worker's end, so End is written while no worker can touch the
  // context.
  StopInstallWorker(context);
  context.End = end;
  DestroyWindow(dialog);
}

// One worker per run: a second OK (queued, or sent by automation) would
// rewrite the destination under the first worker and share its package.
void OnOk(HWND dialog) {
  InstallContext& context = ContextOf(dialog);
  if (context.WorkerThread) return;
  GetDlgItemTextA(dialog, IDC_DESTINATION, context.Settings.Destination, kTextCapacity);
  context.CreateShortcuts = IsDlgButtonChecked(dialog, IDC_CREATE_SHORTCUTS) == BST_CHECKED ? 1 : 0;
  ShowWindow(dialog, SW_HIDE);
  // Without a worker nothing would ever end the hidden dialog.
  if (StartInstallWorker(context) != kOk) CloseInstall(dialog, InstallEnd::kFailed);
}

void OnBrowse(HWND dialog) {
  if (ContextOf(dialog).WorkerThread) return;  // the hidden dialog's folder is in use
  char folder[kTextCapacity] = {};
  GetDlgItemTextA(dialog, IDC_DESTINATION, folder, kTextCapacity);
  BROWSEINFOA browse = {};
  browse.hwndOwner = dialog;
  browse.pszDisplayName = folder;
  browse.lpszTitle = "インストール先フォルダを指定してください";
  browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN;
  browse.lpfn = BrowseCallback;
  // The same buffer goes to BrowseCallback as its data, so the picker opens at the field's folder.
  // It also receives the display name.
  browse.lParam = reinterpret_cast<LPARAM>(folder);
  LPITEMIDLIST chosen = SHBrowseForFolderA(&browse);
  if (!chosen) return;
  const BOOL has_path = SHGetPathFromIDListA(chosen, folder);
  CoTaskMemFree(chosen);
  if (!has_path) return;
  const char* suffix = ContextOf(dialog).Settings.DestinationSuffix;
  // For a picked C:\Tools and a suffix App the field becomes C:\Tools\App; when the append fails
  // the field keeps its old text.
  if (suffix[0] && !PathAppendA(folder, suffix)) return;
  SetDlgItemTextA(dialog, IDC_DESTINATION, folder);
}

BOOL OnCommand(HWND dialog, WORD command) {
  switch (command) {
    case IDOK: OnOk(dialog); return TRUE;
    case IDCANCEL: CloseInstall(dialog, InstallEnd::kCancelled); return TRUE;
    case kInstallCompleted: CloseInstall(dialog, InstallEnd::kCompleted); return TRUE;
    case kInstallFailed: CloseInstall(dialog, InstallEnd::kFailed); return TRUE;
    case IDC_BROWSE: OnBrowse(dialog); return TRUE;
  }
  return FALSE;
}

BOOL OnDestroy(HWND dialog) {
  RemovePropA(dialog, kContextProperty);
  PostQuitMessage(0);
  return TRUE;
}

}  // namespace

HWND CreateDestinationDialog(InstallContext& context) {
  // Stored before any OK can start the worker, which posts its result to this handle.
  context.DestinationDialogWindow = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_DESTINATION),
                                                       nullptr, DestinationDialog, reinterpret_cast<LPARAM>(&context));
  return context.DestinationDialogWindow;
}

INT_PTR CALLBACK DestinationDialog(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: return OnInitDialog(dialog, *reinterpret_cast<InstallContext*>(lparam));
    case WM_COMMAND: return OnCommand(dialog, LOWORD(wparam));
    case WM_DESTROY: return OnDestroy(dialog);
  }
  return FALSE;
}

int CALLBACK BrowseCallback(HWND browser, UINT event, LPARAM, LPARAM data) {
  // TRUE marks data as a path string rather than an item list.
  if (event == BFFM_INITIALIZED) SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, data);
  return 0;
}

}  // namespace zt
