/*
 * Starts a child process and finds its windows by walking the top-level windows, matching on
 * process id, visibility and an optional control id. Each search passes a small struct through the
 * enumeration's LPARAM, and the callback stops the walk at the first match by returning FALSE. The
 * constructor fills info_ and started_, and every later call checks started_ before it touches the
 * handles. Await and ShowedAnyWindowBeforeExit poll Find while also watching the process handle.
 */
#include "child_process.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zt::test {

namespace {

struct WindowSearch {
  DWORD process;
  int control;  // 0: any visible window
  HWND found;
};

BOOL CALLBACK FindWindowWithControl(HWND window, LPARAM lparam) {
  auto* search = reinterpret_cast<WindowSearch*>(lparam);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == search->process && IsWindowVisible(window) &&
      (search->control == 0 || GetDlgItem(window, search->control))) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

struct DialogSearch {
  HWND other_than;
  HWND found;
};

BOOL CALLBACK FindDialog(HWND window, LPARAM lparam) {
  auto* search = reinterpret_cast<DialogSearch*>(lparam);
  char class_name[16] = {};
  GetClassNameA(window, class_name, sizeof class_name);
  // A class name longer than the 15-character buffer is cut short, so it cannot compare equal to
  // the six-character dialog class name.
  if (window != search->other_than && lstrcmpA(class_name, "#32770") == 0 && IsWindowVisible(window)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// Compares only the name up to and including '=', ignoring case: the override "PATH=x" gives name
// 5, so the setting "Path=C:\bin" counts as replaced.
bool Replaced(const std::string& setting, const std::vector<std::string>& overrides) {
  return std::any_of(overrides.begin(), overrides.end(), [&](const std::string& o) {
    const size_t name = o.find('=') + 1;
    return setting.size() >= name && lstrcmpiA(setting.substr(0, name).c_str(), o.substr(0, name).c_str()) == 0;
  });
}

}  // namespace

ChildProcess::ChildProcess(std::string command_line, const std::vector<std::string>& overrides) {
  std::string environment;
  // With no overrides the string stays empty, so nullptr is passed below and the child inherits
  // this process's environment.
  if (!overrides.empty()) {
    char* strings = GetEnvironmentStringsA();
    // Walks the block, which is a run of '\0'-ended strings that ends with an empty string.
    for (const char* s = strings; *s; s += lstrlenA(s) + 1) {
      if (!Replaced(s, overrides)) environment.append(s).push_back('\0');
    }
    FreeEnvironmentStringsA(strings);
    // Each string is '\0'-ended, and the '\0' that std::string keeps after its data supplies the
    // final empty string that ends the block.
    for (const std::string& o : overrides) environment.append(o).push_back('\0');
  }
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  // CreateProcess may write into the command line buffer, so it is given the by-value copy's data.
  started_ = CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0,
                            environment.empty() ? nullptr : environment.data(), nullptr, &startup, &info_);
  EXPECT_TRUE(started_) << command_line;
}

ChildProcess::ChildProcess(std::wstring command_line) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  started_ = CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info_);
  EXPECT_TRUE(started_);
}

ChildProcess::~ChildProcess() {
  if (!started_) return;
  if (Running()) TerminateProcess(info_.hProcess, 99);
  CloseHandle(info_.hThread);
  CloseHandle(info_.hProcess);
}

HWND ChildProcess::Find(int control) const {
  WindowSearch search = {info_.dwProcessId, control, nullptr};
  EnumWindows(FindWindowWithControl, LPARAM(&search));
  return search.found;
}

HWND ChildProcess::Await(int control, DWORD timeout_ms) {
  const DWORD start = GetTickCount();
  // The unsigned subtraction stays correct when the tick count wraps around.
  while (started_ && GetTickCount() - start < timeout_ms) {
    if (HWND found = Find(control)) return found;
    if (!Running()) return nullptr;
    Sleep(2);
  }
  return nullptr;
}

bool ChildProcess::Running() const { return started_ && WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }

DWORD ChildProcess::Wait(DWORD timeout_ms) {
  // A failed start also gives 0xDEAD.
  if (!started_ || WaitForSingleObject(info_.hProcess, timeout_ms) != WAIT_OBJECT_0) return 0xDEAD;
  DWORD code = 0;
  GetExitCodeProcess(info_.hProcess, &code);
  return code;
}

bool ChildProcess::ShowedAnyWindowBeforeExit() {
  while (started_) {
    if (Find(0)) return true;
    // The one-millisecond wait also serves as the delay between polls.
    if (WaitForSingleObject(info_.hProcess, 1) == WAIT_OBJECT_0) return false;
  }
  return false;
}

HWND FindThreadDialog(DWORD thread, HWND other_than) {
  DialogSearch search = {other_than, nullptr};
  EnumThreadWindows(thread, FindDialog, LPARAM(&search));
  return search.found;
}

void Click(HWND window, int id) { PostMessageA(GetDlgItem(window, id), BM_CLICK, 0, 0); }

}  // namespace zt::test
