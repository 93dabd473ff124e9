// The installer's entry point: opens its own package, loads the settings,
// shows the destination dialog and runs the install it starts. Exit code -1
// when start-up fails (no window is ever shown), 0 otherwise; a package that
// takes a command line reads it first and tells outcomes apart
// (command_line_run.h).
#include <windows.h>
#include <shellapi.h>
#include <shlwapi.h>

#include "base/com_apartment.h"
#include "base/module_path.h"
#include "base/system_dlls.h"
#include "frontend/command_line_run.h"
#include "frontend/destination_dialog.h"
#include "frontend/install_context.h"

namespace zt {
namespace {

// No IsDialogMessage: Tab, Enter and Escape are meant to do nothing in the
// installer's modeless windows.
void RunMessageLoop() {
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

void OpenAutoOpenFile(const SetupSettings& settings) {
  char path[MAX_PATH];
  if (lstrlenA(settings.Destination) >= MAX_PATH) return;
  lstrcpyA(path, settings.Destination);
  if (!PathAppendA(path, settings.AutoOpenFile)) return;
  ShellExecuteA(nullptr, "open", path, nullptr, nullptr, SW_SHOWNORMAL);
}

int RunWithWindows(InstallContext& context) {
  if (!CreateDestinationDialog(context)) return kFailed;
  context.Progress.Create(context.DestinationDialogWindow);

  RunMessageLoop();
  if (context.End == InstallEnd::kCompleted && context.Settings.AutoOpenFile[0]) OpenAutoOpenFile(context.Settings);
  return kOk;
}

int RunInstaller(InstallContext& context) {
  // Left before the context goes: COM objects must not outlive the apartment.
  ComApartment com;
  // The file by its wide path, which any folder name can spell; the ANSI
  // path, empty when it cannot be spelled, only resolves relative folders.
  const bool spelled = ModulePathA(context.ExecutablePath, kTextCapacity);
  wchar_t own_file[kTextCapacity];
  if (ModulePathW(own_file, kTextCapacity)) {
    if (context.Package.OpenPackage(own_file) != kOk) return kFailed;
  } else if (!spelled || context.Package.OpenPackage(context.ExecutablePath) != kOk) {
    return kFailed;
  }
  if (LoadSetupSettings(nullptr, context.Package, &context.Settings) != kOk) return kFailed;
  if (!context.Settings.CommandLine) return RunWithWindows(context);
  int exit_code = kExitInstalled;
  if (!TakeCommandLine(context, &exit_code)) return exit_code;
  if (RunWithWindows(context) != kOk) return kFailed;
  return FinishInteractiveRun(context);
}

}  // namespace
}  // namespace zt

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  zt::RestrictDllSearchToSystemFolder();
  // About 36 KiB: on the stack, as a static it would be stored in the file.
  zt::InstallContext context;
  return zt::RunInstaller(context);
}
