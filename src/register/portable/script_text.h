// The texts of the uninstall script, its program-group sections and the
// commands that run it. They grow with the package, so they are built whole
// in a TextBuilder, never in a fixed buffer; a builder that ran out of
// memory tells it through ok().
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "base/portable/heap_buffer.h"

namespace zt {

// The template with each "%s" replaced by the next value, as it is, and each
// "%%" by one "%". False for any other use of '%' or a value count that does
// not match the template's.
bool FillTemplate(const char* format, size_t length, const char* const* values, size_t count, TextBuilder* out);

// One packaged file in the script's delete list and source-file list.
void AppendFileLines(const char* name, TextBuilder* delete_list, TextBuilder* source_list);
// The script's own line, last in both lists: no blank before ',' and '='.
void AppendScriptLines(const char* script_name, TextBuilder* delete_list, TextBuilder* source_list);

// The entries of one shortcut in the [Prog.Grp.Add] and [Prog.Grp.Remove]
// texts; group is its number, 1 for the first shortcut.
void AppendGroupEntries(uint32_t group, const char* group_path, const char* title, const char* target,
                        const char* working_folder, TextBuilder* add, TextBuilder* remove);

// The rundll32 at rundll32_path (quoted) running one section of the script
// at script_path.
void AppendLaunchCommand(const char* rundll32_path, const char* script_path, const char* section, TextBuilder* out);
void AppendUninstallKeyPath(const char* uninstall_name, TextBuilder* out);
void AppendDisplayName(const char* uninstall_name, TextBuilder* out);

}  // namespace zt
