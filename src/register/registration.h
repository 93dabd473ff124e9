// What an install leaves in the system besides its files: the uninstall
// script and entry, program groups and shortcuts.
#pragma once

namespace zt {

struct InstallContext;

// Writes the uninstall script into the destination and registers it. The
// worker goes on whatever it returns.
int WriteUninstallScript(InstallContext& context);
// Adds the program groups and saves one shortcut per listed shortcut;
// kFailed when a shortcut cannot be made.
int AddProgramGroups(InstallContext& context, const char* inf_path);

}  // namespace zt
