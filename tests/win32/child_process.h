// A program of its own process, driven through its windows as a person
// would: found by the controls they hold, clicked by control id.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace zt::test {

class ChildProcess {
 public:
  // overrides: "NAME=value" settings that replace the test's own.
  explicit ChildProcess(std::string command_line, const std::vector<std::string>& overrides = {});
  // For programs whose path the ANSI code page cannot spell.
  explicit ChildProcess(std::wstring command_line);
  ~ChildProcess();  // ends the process if it still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // A visible top-level window of the process holding the control, once it
  // is on the screen; null when the process ended first or time ran out.
  HWND Await(int control, DWORD timeout_ms = 30000);
  bool Running() const;
  // The exit code, or 0xDEAD when the process did not end in time.
  DWORD Wait(DWORD timeout_ms = 20000);
  // Waits for the end while watching for any visible window of the process.
  bool ShowedAnyWindowBeforeExit();

 private:
  HWND Find(int control) const;

  PROCESS_INFORMATION info_ = {};
  bool started_ = false;
};

// A visible dialog-class window of the thread other than other_than, or null.
HWND FindThreadDialog(DWORD thread, HWND other_than = nullptr);

// A click as the mouse gives it, posted so that a window busy with the
// click's consequences cannot hold the test up.
void Click(HWND window, int id);

}  // namespace zt::test
