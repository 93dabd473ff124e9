// What the installer does with its command line when its package takes one
// (CommandLine=1): an unattended install, a preset destination, a log, the
// switches' help; and the exit codes that tell outcomes apart.
#pragma once

#include "frontend/install_context.h"

namespace zt {

// Exit codes of a package that takes a command line; start-up failures
// stay kFailed (-1), as for every package.
constexpr int kExitInstalled = 0;
constexpr int kExitFailed = 1;
constexpr int kExitCancelled = 2;

// Reads the command line. True when the destination dialog is to follow
// (destination and log prepared in the context); otherwise the run is over,
// silently or after the switches' help, and *exit_code says how it ended.
bool TakeCommandLine(InstallContext& context, int* exit_code);

// The exit code of a run through the dialog, recorded in the log.
int FinishInteractiveRun(InstallContext& context);

}  // namespace zt
