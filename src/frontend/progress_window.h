// The progress window (dialog 102): two bars, the current name and Cancel.
// It lives on the user-interface thread and shows the extraction run, which
// calls it from the worker: every call on the window waits for the
// user-interface thread, except the bars' positions, which the worker only
// stores; one refresh at most waits in the window's queue to show them.
#pragma once

#include <windows.h>

#include "base/win_handles.h"
#include "extract/extraction_ui.h"

namespace zt {

class ProgressWindow final : public ExtractionUi {
 public:
  ProgressWindow() = default;
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;

  // Creates the hidden window on the calling thread, which must run a
  // message loop for it and destroy it; owner receives its cancel command
  // and owns the overwrite question. kFailed, and nothing made, when an
  // owner was recorded before.
  int Create(HWND owner);
  void Destroy() { window_.reset(); }
  HWND window() const { return window_.get(); }
  HWND owner() const { return owner_; }

  void RunStarted() override;
  void RunEnded() override;
  void ShowCount(uint32_t ordinal, uint32_t count) override;
  void ShowName(const char* name) override;
  void ShowBytes(uint64_t entry_written, uint64_t entry_size, uint64_t run_written, uint64_t run_size) override;
  uint32_t AskOverwrite(const OverwriteQuery& query) override;

  // Shows the positions stored since the last refresh; on the window's thread.
  void RefreshBars();

 private:
  HWND owner_ = nullptr;
  UniqueWindow window_;
  HWND file_bar_ = nullptr;
  HWND total_bar_ = nullptr;
  // Shared with the worker through interlocked calls; -1: nothing new.
  volatile LONG file_position_ = -1;
  volatile LONG total_position_ = -1;
  volatile LONG refresh_posted_ = 0;
};

}  // namespace zt
