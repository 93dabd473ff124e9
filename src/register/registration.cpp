#include "register/registration.h"

#include "frontend/install_context.h"

namespace zt {

// Registration comes in a later step; the worker already calls it where it
// belongs, so that its results are handled as they will be.
int WriteUninstallScript(InstallContext&) { return kOk; }

int AddProgramGroups(InstallContext&, const char*) { return kOk; }

}  // namespace zt
