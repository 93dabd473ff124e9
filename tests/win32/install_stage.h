// The two threads of an install, for tests that drive real windows: a
// user-interface thread that owns the owner window and the progress window
// and runs a message loop, and a worker that runs the extraction. The
// test's own thread plays the user.
#pragma once

#include <windows.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "extract/extraction_run.h"
#include "frontend/progress_window.h"
#include "package/package.h"

namespace zt::test {

class InstallStage {
 public:
  // What the owner window does with the cancel command from the progress
  // window. kCloseStep: asks the run to stop and posts WM_QUIT to the
  // worker, then waits for the worker's end without handling messages, as
  // the installer's close step does. kWaitOnly: the same wait, with no stop.
  enum class OnCancel { kCloseStep, kWaitOnly };

  explicit InstallStage(Package& package, OnCancel on_cancel = OnCancel::kCloseStep);
  ~InstallStage();
  InstallStage(const InstallStage&) = delete;
  InstallStage& operator=(const InstallStage&) = delete;

  // Runs body on the worker thread. Afterwards the worker empties its queue
  // and records what it found there.
  void StartWorker(std::function<int()> body);
  void StartRun(const std::string& destination) {
    StartWorker([this, destination] { return run_.ExtractAll(destination.c_str(), "ZTInstaller.cfg"); });
  }
  // Waits for the worker's end; false when it did not end in time.
  bool Finish(DWORD timeout_ms = 60000);
  bool Running() const { return WaitForSingleObject(worker_done_, 0) == WAIT_TIMEOUT; }

  // Call before the run starts: the worker then waits after the first piece
  // it reports inside an entry, until Release, so that the user's steps
  // surely fall inside that entry. False when no such piece came in time.
  void HoldInsideAnEntry() { hold_.armed = true; }
  bool AwaitHeld(DWORD timeout_ms = 30000) { return WaitForSingleObject(hold_.held, timeout_ms) == WAIT_OBJECT_0; }
  void Release() { SetEvent(hold_.release); }

  HWND owner() const { return owner_; }
  HWND progress() const { return progress_; }
  ProgressWindow& progress_window() { return progress_window_; }
  // The run through the package that the progress window shows.
  ExtractionRun& run() { return run_; }
  DWORD worker_thread_id() const { return worker_id_; }
  int result() const { return result_; }

  // After Finish: the messages left in the worker's queue. A WM_QUIT counts
  // only in quit_left; posts that should never have come are in leftovers.
  bool quit_left() const { return quit_left_; }
  WPARAM quit_code() const { return quit_code_; }
  const std::vector<UINT>& leftovers() const { return leftovers_; }

  // What the progress window was told, in order: "show", "hide",
  // "title:<text>" and "name:<text>" (code page 932).
  std::vector<std::string> Events();
  // Commands the owner window received.
  std::vector<WPARAM> OwnerCommands();
  // True when the owner's wait for the worker ran out: the worker waited
  // on the user-interface thread while that thread waited on it.
  bool owner_wait_timed_out() const { return owner_wait_timed_out_; }

 private:
  static LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK ProgressProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK NameLineProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void UserInterface(HANDLE ready);
  void Record(std::string event);

  // The progress window as the run sees it, with the hold in front.
  class HeldUi final : public ExtractionUi {
   public:
    explicit HeldUi(ProgressWindow& shown) : shown_(shown) {}
    ~HeldUi() { CloseHandle(held); CloseHandle(release); }
    void RunStarted() override { shown_.RunStarted(); }
    void RunEnded() override { shown_.RunEnded(); }
    void ShowCount(uint32_t ordinal, uint32_t count) override { shown_.ShowCount(ordinal, count); }
    void ShowName(const char* name) override { shown_.ShowName(name); }
    void ShowBytes(uint64_t entry_written, uint64_t entry_size, uint64_t run_written, uint64_t run_size) override;
    uint32_t AskOverwrite(const OverwriteQuery& query) override { return shown_.AskOverwrite(query); }
    bool StopRequested() override { return shown_.StopRequested(); }

    bool armed = false;
    const HANDLE held = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    const HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);

   private:
    ProgressWindow& shown_;
  };

  const OnCancel on_cancel_;
  ProgressWindow progress_window_;
  HeldUi hold_{progress_window_};
  ExtractionRun run_;
  HWND owner_ = nullptr;
  HWND progress_ = nullptr;
  WNDPROC progress_proc_ = nullptr;
  WNDPROC name_line_proc_ = nullptr;
  DWORD ui_id_ = 0;
  std::thread ui_;

  HANDLE worker_done_;
  DWORD worker_id_ = 0;
  std::thread worker_;
  int result_ = 12345;
  bool quit_left_ = false;
  WPARAM quit_code_ = 0;
  std::vector<UINT> leftovers_;

  std::mutex mutex_;
  std::vector<std::string> events_;
  std::vector<WPARAM> owner_commands_;
  bool owner_wait_timed_out_ = false;
};

// The user's side of the overwrite question, from the test's thread.
namespace user {

// The question once it is on the screen, other than previous; null when
// the worker ended first or nothing came within the time.
HWND AwaitQuestion(const InstallStage& stage, HWND previous = nullptr, DWORD timeout_ms = 30000);
std::string Text(HWND dialog, int id);
// 0, 1 or 2 for the checked choice; -1 for none; -2 for more than one.
int CheckedChoice(HWND dialog);
// A click on a control, as the mouse gives it.
void Click(HWND dialog, int id);
// The close box of the window's caption.
void Close(HWND window);

}  // namespace user

}  // namespace zt::test
