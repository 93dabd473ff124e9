// The extraction run: every entry in directory order, the overwrite
// question, and the progress window's title and name line.
#include <shlwapi.h>

#include "base/win_handles.h"
#include "extract/portable/entry_path.h"
#include "extract/extract_entry.h"
#include "extract/overwrite.h"
#include "frontend/overwrite_dialog.h"
#include "res/resource_ids.h"
#include "frontend/portable/ui_texts.h"
#include "package/package.h"

namespace zt {

namespace {

// The file calls read names in the ANSI code page: split them the same way.
bool IsAnsiLeadByte(unsigned char byte) { return IsDBCSLeadByte(byte) != FALSE; }

// The progress window as the run sees it: shown for the run's length and
// hidden however the run ends. The window belongs to the user-interface
// thread, so each call here waits for that thread, unless the user has
// destroyed the window by its Cancel button: then every call fails at once.
class ProgressDisplay {
 public:
  explicit ProgressDisplay(HWND window) : window_(window) { ShowWindow(window_, SW_SHOW); }
  ~ProgressDisplay() { ShowWindow(window_, SW_HIDE); }
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

  void ShowCount(uint32_t ordinal, uint32_t count) {
    char title[kTextCapacity];
    FormatCopyTitle(ordinal, count, title, sizeof title);
    SetWindowTextA(window_, title);
  }

  // Shortened with an ellipsis to the line's width, measured with the
  // device context's own font.
  void ShowName(const char* name) {
    const HWND line = window_ ? GetDlgItem(window_, IDC_CURRENT_NAME) : nullptr;
    const WindowDC dc(line);
    if (!dc.get()) return;
    RECT client = {};
    GetClientRect(line, &client);
    char text[kTextCapacity];
    lstrcpynA(text, name, sizeof text);
    PathCompactPathA(dc.get(), text, UINT(client.right - client.left));
    SetWindowTextA(line, text);
  }

 private:
  const HWND window_;
};

}  // namespace

int Package::ExtractAll(const char* skip_name) {
  // Makes this thread's queue, so that a quit can be posted to it.
  MSG message;
  PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);

  ProgressDisplay display(progress_window.get());
  bytes_done = 0;
  uint32_t ordinal = 0;
  for (const PackageEntry& entry : *this) {
    if (QuitRequested()) return kOk;
    if (lstrcmpiA(entry.name, skip_name) == 0) continue;
    display.ShowCount(++ordinal, entry_count_);

    char target[kTextCapacity];
    if (!JoinTargetPath(destination_, entry.name, IsAnsiLeadByte, target, sizeof target)) return kFailed;
    display.ShowName(entry.name);

    // Looked up by attributes rather than by a directory search, which
    // would take wildcards in the name and report some other file.
    WIN32_FILE_ATTRIBUTE_DATA existing;
    if (GetFileAttributesExA(target, GetFileExInfoStandard, &existing)) {
      const uint64_t existing_size = uint64_t(existing.nFileSizeHigh) << 32 | existing.nFileSizeLow;
      if (!DecideOverwrite(target, existing.ftLastWriteTime, existing_size, entry.last_write_time, entry.size)) {
        continue;
      }
    }

    if (ExtractEntry(target, file_.get(), entry.offset, entry.size, entry.attributes, *this) != kOk) return kFailed;
    bytes_done += entry.size;
    Sleep(0);
  }
  return kOk;
}

int Package::DecideOverwrite(const char* path, FILETIME existing_time, uint64_t existing_size, FILETIME entry_time,
                             uint64_t entry_size) {
  if (overwrite_mode <= SkipThis) {
    // For an owner that no longer exists the platform returns 0, which
    // reads as "overwrite": treat it as the question that could not open.
    if (owner_window && !IsWindow(owner_window)) {
      overwrite_mode = QuestionFailed;
      return 0;
    }
    OverwriteQuery query = {overwrite_mode, path, existing_time, existing_size, entry_time, entry_size};
    const INT_PTR answer = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_OVERWRITE), owner_window,
                                           OverwriteDialogProc, LPARAM(&query));
    // A quit ends the modal loop, which then returns whatever it returns and
    // posts the quit again. That is no answer: keep the file, and the run
    // stops at the quit before the next entry.
    if (QuitRequested()) return 0;
    overwrite_mode = uint32_t(answer);
  }
  switch (overwrite_mode) {
    case OverwriteThis:
    case OverwriteAll:
      return 1;
    case OverwriteThisIfNewer:
    case OverwriteAllIfNewer:
      return CompareFileTime(&existing_time, &entry_time) < 0 ? 1 : 0;
    default:
      return 0;
  }
}

}  // namespace zt
