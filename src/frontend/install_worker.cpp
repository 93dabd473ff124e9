#include "frontend/install_worker.h"

#include <process.h>
#include <shlwapi.h>

#include "base/com_apartment.h"
#include "extract/extract_entry.h"
#include "extract/extraction_run.h"
#include "extract/portable/entry_path.h"
#include "package/portable/package_format.h"
#include "register/registration.h"

namespace zt {

namespace {

// Shows the run as the front end's own interface does, and records each
// entry's outcome.
class LoggedUi final : public ExtractionUi {
 public:
  LoggedUi(ExtractionUi& shown, InstallLog& log) : shown_(shown), log_(log) {}
  void RunStarted() override { shown_.RunStarted(); }
  void RunEnded() override { shown_.RunEnded(); }
  void ShowCount(uint32_t ordinal, uint32_t count) override { shown_.ShowCount(ordinal, count); }
  void ShowName(const char* name) override { shown_.ShowName(name); }
  void ShowBytes(uint64_t entry_written, uint64_t entry_size, uint64_t run_written, uint64_t run_size) override {
    shown_.ShowBytes(entry_written, entry_size, run_written, run_size);
  }
  uint32_t AskOverwrite(const OverwriteQuery& query) override { return shown_.AskOverwrite(query); }
  bool StopRequested() override { return shown_.StopRequested(); }
  void EntryEnded(const char* target, EntryOutcome outcome, uint32_t error) override {
    shown_.EntryEnded(target, outcome, error);
    switch (outcome) {
      case EntryOutcome::kWritten: log_.Line("written", target); break;
      case EntryOutcome::kKept: log_.Line("kept", target); break;
      case EntryOutcome::kFailed: log_.ErrorLine("failed", target, error); break;
      case EntryOutcome::kStopped: log_.Line("cut short by the cancel", target); break;
      case EntryOutcome::kRefused: log_.Line("refused (name not allowed, or path too long)", target); break;
    }
  }

 private:
  ExtractionUi& shown_;
  InstallLog& log_;
};

}  // namespace

// Registration follows only a complete extraction: a cancelled or failed
// one must not leave an uninstall entry or shortcuts to missing files.
int RunInstall(InstallContext& context, ExtractionUi& shown) {
  SetupSettings& settings = context.Settings;
  InstallLog& log = context.Log;
  context.FailedStep = "the destination folder";
  if (ResolveDestination(context.ExecutablePath, settings.Destination) != kOk) return kFailed;
  log.Line("destination", settings.Destination);
  context.FailedStep = "copying the files";
  LoggedUi ui(shown, log);
  ExtractionRun run(context.Package, ui);
  if (run.ExtractAll(settings.Destination, kSettingsEntryName) != kOk) return kFailed;
  // A cancel that came after the last file still wins.
  if (QuitRequested()) return kFailed;

  // The script's path matters only to the steps that write or use it; when
  // they are asked for and it does not fit, the install is incomplete.
  const bool wants_script = settings.UninstallName[0] != '\0';
  const bool wants_groups = context.CreateShortcuts && settings.Shortcuts.size() != 0;
  if (wants_script || wants_groups) {
    context.FailedStep = "the uninstall script";
    char script_path[kMaxTargetPath];
    if (!JoinTargetPath(settings.Destination, settings.InfoFileName, IsAnsiLeadByte, script_path,
                        sizeof script_path)) {
      return kFailed;
    }
    if (WriteUninstallScript(context.Package, settings, script_path, CurrentPlatformId()) != kOk) return kFailed;
    if (wants_script) {
      log.Line("uninstall script", script_path);
      log.Line("uninstall entry", settings.UninstallName);
    }
    context.FailedStep = "the program groups and shortcuts";
    if (wants_groups && AddProgramGroups(settings, context.DestinationDialogWindow, script_path) != kOk) {
      return kFailed;
    }
    if (wants_groups) {
      for (const ShortcutSpec& shortcut : settings.Shortcuts) log.Line("shortcut", shortcut.Title.c_str());
    }
  }
  context.FailedStep = nullptr;
  return kOk;
}

namespace {

unsigned __stdcall InstallWorker(void* argument) {
  InstallContext& context = *static_cast<InstallContext*>(argument);
  // The thread's queue, made before anything else, so that a quit request
  // posted at any moment from now on finds it.
  MSG message;
  PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
  ComApartment com;
  const int result = RunInstall(context, context.Progress);
  PostMessageA(context.DestinationDialogWindow, WM_COMMAND, result == kOk ? kInstallCompleted : kInstallFailed, 0);
  return unsigned(result);
}

// A plain wait here would deadlock: the worker's overwrite question is owned
// by a window of this thread, and ending it sends to that window.
void WaitServingSentMessages(HANDLE thread) {
  for (;;) {
    const DWORD woken = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_SENDMESSAGE);
    if (woken == WAIT_OBJECT_0 + 1) {
      MSG message;
      PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
      continue;
    }
    // Unable to watch the queue: the worker must still have ended before
    // anything it uses goes away.
    if (woken != WAIT_OBJECT_0) WaitForSingleObject(thread, INFINITE);
    return;
  }
}

}  // namespace

int ResolveDestination(const char* executable_path, char* destination) {
  if (!PathIsRelativeA(destination)) return lstrlenA(destination) < MAX_PATH ? kOk : kFailed;
  // Without the installer's folder a relative one would name a folder below
  // the working directory.
  if (!executable_path[0]) return kFailed;
  char joined[MAX_PATH];
  char canonical[MAX_PATH];
  if (lstrlenA(executable_path) >= MAX_PATH) return kFailed;
  lstrcpyA(joined, executable_path);
  PathRemoveFileSpecA(joined);
  if (destination[0] && !PathAppendA(joined, destination)) return kFailed;
  if (!PathCanonicalizeA(canonical, joined)) return kFailed;
  lstrcpyA(destination, canonical);
  return kOk;
}

int StartInstallWorker(InstallContext& context) {
  unsigned id = 0;
  const uintptr_t thread = _beginthreadex(nullptr, 0, InstallWorker, &context, CREATE_SUSPENDED, &id);
  if (thread == 0) return kFailed;
  context.WorkerThread.reset(reinterpret_cast<HANDLE>(thread));
  context.WorkerThreadId = id;
  ResumeThread(context.WorkerThread.get());
  return kOk;
}

void StopInstallWorker(InstallContext& context) {
  if (!context.WorkerThread) return;
  context.Progress.RequestStop();
  PostThreadMessageA(context.WorkerThreadId, WM_QUIT, 0, 0);
  WaitServingSentMessages(context.WorkerThread.get());
  context.WorkerThread.reset();
}

}  // namespace zt
