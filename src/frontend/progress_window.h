// The progress window (dialog 102): two bars, the current name and Cancel.
// It lives on the user-interface thread and shows the extraction run, which
// reports from the worker: the worker only stores what it reports, and the
// window's timer shows the latest of it a few dozen times a second. So the
// copy never waits for the window, and nothing it reports waits in the
// window's queue ahead of the user's Cancel.
#pragma once

#include <windows.h>

#include "base/portable/text_capacity.h"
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
  bool StopRequested() override { return stop_requested_ != 0; }

  // The owner's cancel, handled: the run stops before its next piece.
  // Called besides posting the quit request, which a question open on the
  // worker's thread needs to end.
  void RequestStop() { InterlockedExchange(&stop_requested_, 1); }

  // Shows what the run stored and the window does not show yet; on the
  // window's thread.
  void Refresh();

 private:
  // What the run reported last, and what the window shows.
  struct Report {
    uint32_t ordinal = 0;  // 0: no title yet
    uint32_t count = 0;
    uint32_t name_serial = 0;  // counts the names reported
    uint32_t file_position = 0;
    uint32_t total_position = 0;
  };

  HWND owner_ = nullptr;
  UniqueWindow window_;
  CriticalSection lock_;
  Report reported_;  // under lock_, like name_
  char name_[kTextCapacity] = {};
  Report shown_;  // the window's thread's own
  volatile LONG stop_requested_ = 0;
};

}  // namespace zt
