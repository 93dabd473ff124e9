/*
 * Builds text for an INF-style setup script and the command that runs one of its sections through
 * rundll32 and advpack.dll's LaunchINFSection. Each helper appends to a TextBuilder, with lines
 * ending in CR LF.
 */
#include "register/portable/script_text.h"

namespace zt {

bool FillTemplate(const char* format, size_t length, const char* const* values, size_t count, TextBuilder* out) {
  size_t used = 0;
  size_t plain = 0;  // start of the text not yet copied
  for (size_t i = 0; i < length; ++i) {
    if (format[i] != '%') continue;
    // Text before each directive is flushed first, so on failure out already holds the output up
    // to that point.
    out->Append(format + plain, i - plain);
    // A lone % at the very end fails.
    if (i + 1 == length) return false;
    const char directive = format[++i];
    if (directive == '%') {
      out->Append('%');
    } else if (directive == 's' && used < count) {
      out->Append(values[used++]);
    } else {
      // Any other directive, or more %s than there are values, fails; %% emits one %.
      return false;
    }
    plain = i + 1;
  }
  out->Append(format + plain, length - plain);
  // Every value must be used. Example: "a%sb%%" with values {"X"} appends "aXb%" and returns true;
  // with two values it returns false.
  return used == count;
}

void AppendFileLines(const char* name, TextBuilder* delete_list, TextBuilder* source_list) {
  // These lines put a space before the comma and spaces around '='; AppendScriptLines writes the
  // same lines without those spaces.
  delete_list->Append(name).Append(" ,DELFLG_IN_USE1\r\n");
  source_list->Append(name).Append(" = 1\r\n");
}

void AppendScriptLines(const char* script_name, TextBuilder* delete_list, TextBuilder* source_list) {
  delete_list->Append(script_name).Append(",DELFLG_IN_USE1\r\n");
  source_list->Append(script_name).Append("= 1\r\n");
}

void AppendGroupEntries(uint32_t group, const char* group_path, const char* title, const char* target,
                        const char* working_folder, TextBuilder* add, TextBuilder* remove) {
  // Example: group 3, path P and title T give the lines setup.ini,progman.groups,,"group3=P" and
  // setup.ini,group3,,"T".
  remove->Append("setup.ini,progman.groups,,\"group").AppendDecimal(group).Append('=').Append(group_path);
  remove->Append("\"\r\nsetup.ini,group").AppendDecimal(group).Append(",,\"").Append(title).Append("\"\r\n");

  add->Append("setup.ini,progman.groups,,\"group").AppendDecimal(group).Append('=').Append(group_path);
  // Inside the quoted field each quote is doubled, so the title, target and working folder come
  // out wrapped in "" pairs.
  add->Append("\"\r\nsetup.ini,group").AppendDecimal(group).Append(",,\"\"\"").Append(title);
  add->Append("\"\",\"\"").Append(target).Append("\"\",\"\"").Append(target);
  add->Append("\"\",,,\"\"").Append(working_folder).Append("\"\",\"\r\n");
}

void AppendLaunchCommand(const char* rundll32_path, const char* script_path, const char* section, TextBuilder* out) {
  out->Append('"').Append(rundll32_path).Append("\" advpack.dll,LaunchINFSection \"").Append(script_path);
  out->Append("\",").Append(section);
}

void AppendUninstallKeyPath(const char* uninstall_name, TextBuilder* out) {
  out->Append("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\").Append(uninstall_name);
}

void AppendDisplayName(const char* uninstall_name, TextBuilder* out) {
  out->Append(uninstall_name).Append(" (Uninstall Only)");
}

}  // namespace zt
