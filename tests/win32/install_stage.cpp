/*
 * Runs a user-interface thread that owns an owner window and the progress window, and a worker
 * thread that runs a body such as the extraction, so that the test's own thread can act as the
 * user. The progress window and its name line are subclassed to record what they are told under
 * mutex_. worker_done_ marks the worker's end: StartWorker resets it, and the worker sets it after
 * draining its queue. Running, Finish, the owner's cancel wait and the destructor read it.
 */
#include "install_stage.h"

#include <gtest/gtest.h>

#include "child_process.h"
#include "res/resource_ids.h"

namespace zt::test {

namespace {

constexpr char kOwnerClass[] = "ZtTestOwner";
constexpr DWORD kOwnerWaitMs = 20000;

// Null until the window's user data is set, which OwnerProc allows for, since messages arrive
// during CreateWindowExA.
InstallStage* StageOf(HWND window) { return reinterpret_cast<InstallStage*>(GetWindowLongPtrA(window, GWLP_USERDATA)); }

}  // namespace

InstallStage::InstallStage(Package& package, OnCancel on_cancel)
    : on_cancel_(on_cancel), run_(package, hold_), worker_done_(CreateEventA(nullptr, TRUE, TRUE, nullptr)) {
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ui_ = std::thread([this, ready] { UserInterface(ready); });
  // Once the constructor returns, owner(), progress() and ui_id_ are valid.
  WaitForSingleObject(ready, INFINITE);
  CloseHandle(ready);
}

InstallStage::~InstallStage() {
  if (worker_.joinable()) {
    // A question still open ends with the quit.
    if (Running()) PostThreadMessageA(worker_id_, WM_QUIT, 0, 0);
    // Frees a worker held in HeldUi::ShowBytes, which would otherwise wait forever and never end.
    Release();
    if (WaitForSingleObject(worker_done_, 30000) == WAIT_OBJECT_0) {
      worker_.join();
    } else {
      ADD_FAILURE() << "the worker does not end";
      worker_.detach();
    }
  }
  // WM_QUIT makes GetMessageA return zero, so the UI thread leaves its loop and destroys its
  // windows before the join.
  PostThreadMessageA(ui_id_, WM_QUIT, 0, 0);
  ui_.join();
  CloseHandle(worker_done_);
}

void InstallStage::UserInterface(HANDLE ready) {
  ui_id_ = GetCurrentThreadId();
  WNDCLASSA window_class = {};
  window_class.lpfnWndProc = OwnerProc;
  window_class.hInstance = GetModuleHandleA(nullptr);
  window_class.lpszClassName = kOwnerClass;
  RegisterClassA(&window_class);  // fails harmlessly from the second stage on
  owner_ = CreateWindowExA(0, kOwnerClass, "owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
  SetWindowLongPtrA(owner_, GWLP_USERDATA, LONG_PTR(this));

  EXPECT_EQ(progress_window_.Create(owner_), kOk);
  progress_ = progress_window_.window();
  if (progress_) {
    // User data must be in place before the procedure is swapped, because ProgressProc uses the
    // stage without a null check.
    SetWindowLongPtrA(progress_, GWLP_USERDATA, LONG_PTR(this));
    progress_proc_ = WNDPROC(SetWindowLongPtrA(progress_, GWLP_WNDPROC, LONG_PTR(ProgressProc)));
    HWND line = GetDlgItem(progress_, IDC_CURRENT_NAME);
    SetWindowLongPtrA(line, GWLP_USERDATA, LONG_PTR(this));
    name_line_proc_ = WNDPROC(SetWindowLongPtrA(line, GWLP_WNDPROC, LONG_PTR(NameLineProc)));
  }
  SetEvent(ready);

  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  // Windows are destroyed by their own thread.
  progress_window_.Destroy();
  DestroyWindow(owner_);
}

void InstallStage::StartWorker(std::function<int()> body) {
  // Reset before the thread starts, so Running is true once StartWorker returns. The previous
  // worker must already be joined, since assigning over a joinable std::thread terminates.
  ResetEvent(worker_done_);
  HANDLE started = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  worker_ = std::thread([this, body, started] {
    worker_id_ = GetCurrentThreadId();
    // Signalled after worker_id_ is set, so callers can post to the worker as soon as StartWorker
    // returns.
    SetEvent(started);
    result_ = body();
    MSG message;
    // The queue is drained before worker_done_ is set, so quit_left and leftovers are complete
    // after Finish.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        quit_left_ = true;
        quit_code_ = message.wParam;
      } else {
        leftovers_.push_back(message.message);
      }
    }
    SetEvent(worker_done_);
  });
  WaitForSingleObject(started, INFINITE);
  CloseHandle(started);
}

bool InstallStage::Finish(DWORD timeout_ms) {
  // On timeout the thread stays unjoined, for the destructor to handle.
  if (WaitForSingleObject(worker_done_, timeout_ms) != WAIT_OBJECT_0) return false;
  if (worker_.joinable()) worker_.join();
  return true;
}

std::vector<std::string> InstallStage::Events() {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

std::vector<WPARAM> InstallStage::OwnerCommands() {
  std::lock_guard<std::mutex> lock(mutex_);
  return owner_commands_;
}

void InstallStage::Record(std::string event) {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.push_back(std::move(event));
}

LRESULT CALLBACK InstallStage::OwnerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  InstallStage* stage = StageOf(window);
  if (stage && message == WM_COMMAND) {
    {
      std::lock_guard<std::mutex> lock(stage->mutex_);
      stage->owner_commands_.push_back(wparam);
    }
    if (LOWORD(wparam) == IDCANCEL) {
      if (stage->on_cancel_ == OnCancel::kCloseStep) {
        stage->progress_window_.RequestStop();
        PostThreadMessageA(stage->worker_id_, WM_QUIT, 0, 0);
      }
      // The wait pumps no messages, so a worker that needs this thread stalls it until the 20
      // seconds run out and the flag is set.
      if (WaitForSingleObject(stage->worker_done_, kOwnerWaitMs) != WAIT_OBJECT_0) stage->owner_wait_timed_out_ = true;
    }
    return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

void InstallStage::HeldUi::ShowBytes(uint64_t entry_written, uint64_t entry_size, uint64_t run_written,
                                     uint64_t run_size) {
  shown_.ShowBytes(entry_written, entry_size, run_written, run_size);
  // Only a report strictly inside an entry holds, so (0, size) and (size, size) pass and a
  // zero-size entry never holds. armed is cleared first, so the hold happens once.
  if (armed && entry_written > 0 && entry_written < entry_size) {
    armed = false;
    SetEvent(held);
    WaitForSingleObject(release, INFINITE);
  }
}

LRESULT CALLBACK InstallStage::ProgressProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  InstallStage* stage = StageOf(window);
  if (message == WM_SHOWWINDOW) stage->Record(wparam ? "show" : "hide");
  if (message == WM_SETTEXT) stage->Record(std::string("title:") + reinterpret_cast<const char*>(lparam));
  return CallWindowProcA(stage->progress_proc_, window, message, wparam, lparam);
}

LRESULT CALLBACK InstallStage::NameLineProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  InstallStage* stage = StageOf(window);
  if (message == WM_SETTEXT) stage->Record(std::string("name:") + reinterpret_cast<const char*>(lparam));
  return CallWindowProcA(stage->name_line_proc_, window, message, wparam, lparam);
}

namespace user {

HWND AwaitQuestion(const InstallStage& stage, HWND previous, DWORD timeout_ms) {
  const DWORD start = GetTickCount();
  // The unsigned difference stays right across a GetTickCount wrap.
  while (GetTickCount() - start < timeout_ms) {
    if (HWND found = test::FindThreadDialog(stage.worker_thread_id(), previous)) return found;
    if (!stage.Running()) return nullptr;
    Sleep(5);
  }
  return nullptr;
}

std::string Text(HWND dialog, int id) {
  char text[4096] = {};
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

int CheckedChoice(HWND dialog) {
  int checked = -1;
  for (int i = 0; i < 3; ++i) {
    // The choices have three consecutive ids from IDC_CHOICE_OVERWRITE. A second checked box turns
    // the result into -2: with boxes 0 and 2 checked it goes to 0, then to -2.
    if (IsDlgButtonChecked(dialog, IDC_CHOICE_OVERWRITE + i) == BST_CHECKED) checked = checked == -1 ? i : -2;
  }
  return checked;
}

// SendMessageA returns only after the dialog's thread, the worker, has handled the click.
void Click(HWND dialog, int id) { SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

void Close(HWND window) { SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0); }

}  // namespace user

}  // namespace zt::test
