// The install worker thread and how the user-interface thread starts and
// stops it.
#pragma once

#include "frontend/install_context.h"

namespace zt {

// The install itself, on the calling thread: the files through ui, then the
// registration; each step recorded in the context's log. kFailed names the
// failing step in the context.
int RunInstall(InstallContext& context, ExtractionUi& ui);

// Starts the worker (created suspended, so its handle and id are stored
// before it runs). kFailed when no thread can be made.
int StartInstallWorker(InstallContext& context);
// Asks a running worker to quit and waits for its end; nothing when none
// runs. While it waits it serves messages that the worker sends to this
// thread's windows (never posted input), so that neither waits on the other.
void StopInstallWorker(InstallContext& context);

// The folder a destination names: a relative one (an empty one included)
// is taken from the executable's folder and canonicalised. kFailed when the
// result does not fit the platform's path limit, or when it is relative and
// the executable's path is empty (its folder cannot be spelled).
int ResolveDestination(const char* executable_path, char* destination);

}  // namespace zt
