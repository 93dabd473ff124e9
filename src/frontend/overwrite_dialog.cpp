#include "frontend/overwrite_dialog.h"

#include <shlwapi.h>

#include "base/portable/text_capacity.h"
#include "frontend/portable/ui_texts.h"
#include "res/resource_ids.h"

namespace zt {

namespace {

constexpr char kQueryProperty[] = "queryoverwritedata";
constexpr int kChoices[] = {IDC_CHOICE_OVERWRITE, IDC_CHOICE_IF_NEWER, IDC_CHOICE_SKIP};
// From OK the answer is the choice (0 to 2); from the other button it holds
// for all later files, which adds this.
constexpr uint32_t kForAllFiles = OverwriteAll - OverwriteThis;

uint64_t Ticks(FILETIME time) { return uint64_t(time.dwHighDateTime) << 32 | time.dwLowDateTime; }

void SetSizeText(HWND dialog, int id, uint64_t size) {
  char digits[kSizeTextCapacity];
  FormatThousands(size, digits);
  char text[kTextCapacity];
  wsprintfA(text, "%s バイト", digits);
  SetDlgItemTextA(dialog, id, text);
}

void SetDateText(HWND dialog, int id, FILETIME time) {
  char text[kTextCapacity];
  FormatDateLine(Ticks(time), text, sizeof text);
  SetDlgItemTextA(dialog, id, text);
}

// Checks the one choice and clears the others, in the order of the ids.
void Select(HWND dialog, int chosen) {
  for (int id : kChoices) SendDlgItemMessageA(dialog, id, BM_SETCHECK, id == chosen ? BST_CHECKED : BST_UNCHECKED, 0);
}

uint32_t CheckedChoice(HWND dialog) {
  for (uint32_t i = 0; i < 2; ++i) {
    if (SendDlgItemMessageA(dialog, kChoices[i], BM_GETCHECK, 0, 0) == BST_CHECKED) return i;
  }
  return SkipThis;
}

BOOL OnInitDialog(HWND dialog, const OverwriteQuery& query) {
  SetPropA(dialog, kQueryProperty, HANDLE(&query));
  if (query.Mode <= SkipThis) Select(dialog, kChoices[query.Mode]);

  const int icon_id = IconForExtension(PathFindExtensionA(query.Path));
  const HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(icon_id));
  SendDlgItemMessageA(dialog, IDC_EXISTING_ICON, STM_SETICON, WPARAM(icon), 0);
  SendDlgItemMessageA(dialog, IDC_ENTRY_ICON, STM_SETICON, WPARAM(icon), 0);

  char text[kTextCapacity];
  // wsprintfA writes at most 1024 bytes: any name fits, cut if need be.
  wsprintfA(text, "ファイル \"%s\" は既に存在します。", PathFindFileNameA(query.Path));
  SetDlgItemTextA(dialog, IDC_EXISTS_LINE, text);
  SetSizeText(dialog, IDC_EXISTING_SIZE, query.ExistingSize);
  SetDateText(dialog, IDC_EXISTING_DATE, query.ExistingTime);
  SetSizeText(dialog, IDC_ENTRY_SIZE, query.EntrySize);
  SetDateText(dialog, IDC_ENTRY_DATE, query.EntryTime);

  SetFocus(GetDlgItem(dialog, IDC_CHOICE_OVERWRITE));
  return FALSE;
}

BOOL OnCommand(HWND dialog, int id) {
  switch (id) {
    case IDCANCEL:
      EndDialog(dialog, SkipThis);
      return TRUE;
    case IDC_OVERWRITE_OK:
      EndDialog(dialog, CheckedChoice(dialog));
      return TRUE;
    case IDC_OVERWRITE_ALL:
      EndDialog(dialog, CheckedChoice(dialog) + kForAllFiles);
      return TRUE;
    case IDC_CHOICE_OVERWRITE:
    case IDC_CHOICE_IF_NEWER:
    case IDC_CHOICE_SKIP:
      Select(dialog, id);
      return TRUE;
  }
  return FALSE;
}

BOOL OnDestroy(HWND dialog) {
  RemovePropA(dialog, kQueryProperty);
  return TRUE;
}

INT_PTR CALLBACK OverwriteDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog(dialog, *reinterpret_cast<const OverwriteQuery*>(lparam));
    case WM_COMMAND:
      return OnCommand(dialog, LOWORD(wparam));
    case WM_DESTROY:
      return OnDestroy(dialog);
  }
  return FALSE;
}

}  // namespace

uint32_t AskOverwrite(HWND owner, const OverwriteQuery& query) {
  // For an owner that no longer exists the platform returns 0, which reads
  // as "overwrite": treat it as the question that could not open.
  if (owner && !IsWindow(owner)) return QuestionFailed;
  return uint32_t(DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_OVERWRITE), owner,
                                  OverwriteDialogProc, LPARAM(&query)));
}

}  // namespace zt
