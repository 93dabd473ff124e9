// The frontend subsystem: the entry point, the destination dialog, the
// progress window and the overwrite question, and the install worker that
// runs extraction and registration. The only subsystem that knows the
// others; none of them includes it. Its portable texts are in portable/.
//
// InstallContext: the record that the user-interface thread and the install
// worker share for the whole run of the installer. Nothing in it is locked: the interface
// thread writes what the worker reads before the worker starts, and reads
// what the worker wrote only after the worker has ended.
#pragma once

#include <windows.h>

#include "base/portable/text_capacity.h"
#include "base/win_handles.h"
#include "frontend/install_log.h"
#include "frontend/progress_window.h"
#include "package/package.h"
#include "settings/settings.h"

namespace zt {

// Commands posted to the destination dialog (IDOK and IDCANCEL besides).
constexpr WORD kInstallCompleted = 1018;
// The worker's failure, told apart from the user's cancel for the exit code.
constexpr WORD kInstallFailed = 1019;

enum class InstallEnd { kCompleted, kCancelled, kFailed };

struct InstallContext {
  zt::Package Package;
  SetupSettings Settings;  // destroyed before the Package, as members go in reverse
  ProgressWindow Progress;
  char ExecutablePath[kTextCapacity] = {};
  HWND DestinationDialogWindow = nullptr;
  UniqueHandle WorkerThread;
  DWORD WorkerThreadId = 0xFFFFFFFF;
  int CreateShortcuts = 0;
  InstallEnd End = InstallEnd::kCancelled;
  // The worker's step that failed, for the log; null when none did.
  const char* FailedStep = nullptr;
  InstallLog Log;
};

}  // namespace zt
