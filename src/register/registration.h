// The register subsystem: what an install leaves in the system besides its
// files (the uninstall script and entry, program groups, shortcuts). Takes
// the settings and the package it needs; the script's texts are portable
// (portable/script_text.h). Knows nothing of the front end's windows.
#pragma once

#include <windows.h>

#include "base/portable/heap_buffer.h"

namespace zt {

class Package;
struct SetupSettings;

// The platform identifier (VER_PLATFORM_WIN32_NT or another) that decides
// whether the script names files by their 8.3 short forms.
DWORD CurrentPlatformId();

// Writes the uninstall script for every entry of the package to script_path
// (the destination's InfoFileName) and registers it under
// HKEY_LOCAL_MACHINE. Does nothing when no UninstallName is set; otherwise
// gives Destination its trailing backslash. kFailed when the script cannot
// be written whole; the registry values are set only after it was.
int WriteUninstallScript(const Package& package, SetupSettings& settings, const char* script_path,
                         DWORD platform_id);

// Creates or opens the key and, when text is given, sets the value as
// REG_SZ. kFailed only when the key can be neither created nor opened.
int SetRegistryString(HKEY root, const char* sub_key, const char* value_name, const char* text);

// The path's 8.3 form, or the path itself when the platform has none for it.
void AppendShortPath(const char* path, TextBuilder* out);

// Appends the program-group sections to the script, runs its install
// section, then saves one shortcut per listed shortcut; kFailed as soon as a
// shortcut cannot be made (the earlier ones stay). owner: the window that
// a shell folder lookup may ask the user from; null in an unattended
// install, where nothing may ask.
int AddProgramGroups(const SetupSettings& settings, HWND owner, const char* inf_path);

// 1 when the shortcut file was saved, else 0. arguments and working_folder
// may be null.
int CreateShellLink(const char* link_path, const char* target_path, const char* arguments,
                    const char* working_folder, int show_command);

}  // namespace zt
