#include "extract/portable/entry_path.h"

#include <string.h>

namespace zt {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A second byte of a double-byte character never lies below 0x40 in any
// code page that has them, so the bytes that matter here ('.', ' ', '/',
// ':') always stand for themselves. '\' (0x5C) can be a second byte.
size_t CharacterLength(const char* p, LeadByteTest is_lead_byte) {
  return is_lead_byte(static_cast<unsigned char>(p[0])) && static_cast<unsigned char>(p[1]) >= 0x40 ? 2 : 1;
}

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// The platform opens these names as devices in any folder, also with an
// extension or trailing blanks: "nul.txt", "CON ".
bool IsDeviceName(const char* component, size_t length) {
  size_t base = 0;
  while (base < length && component[base] != '.') ++base;
  while (base > 0 && component[base - 1] == ' ') --base;
  static const char* const kDevices[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3",   "COM4",
                                         "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2",   "LPT3",
                                         "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9", "CONIN$", "CONOUT$"};
  for (const char* device : kDevices) {
    if (strlen(device) != base) continue;
    size_t i = 0;
    while (i < base && UpperAscii(component[i]) == device[i]) ++i;
    if (i == base) return true;
  }
  return false;
}

bool IsAcceptableComponent(const char* component, size_t length) {
  if (length == 0) return false;
  bool only_dots_and_blanks = true;
  for (size_t i = 0; i < length; ++i) {
    if (component[i] != '.' && component[i] != ' ') only_dots_and_blanks = false;
  }
  return !only_dots_and_blanks && !IsDeviceName(component, length);
}

}  // namespace

bool IsContainedEntryName(const char* name, LeadByteTest is_lead_byte) {
  const char* component = name;
  for (const char* p = name;;) {
    if (*p == '\0' || IsSeparator(*p)) {
      if (!IsAcceptableComponent(component, size_t(p - component))) return false;
      if (*p == '\0') return true;
      component = ++p;
      continue;
    }
    if (*p == ':') return false;
    p += CharacterLength(p, is_lead_byte);
  }
}

bool JoinTargetPath(const char* folder, const char* name, LeadByteTest is_lead_byte, char* target,
                    size_t capacity) {
  if (capacity != 0) target[0] = '\0';
  if (folder[0] == '\0' || !IsContainedEntryName(name, is_lead_byte)) return false;

  bool ends_with_separator = false;
  for (const char* p = folder; *p; p += CharacterLength(p, is_lead_byte)) {
    ends_with_separator = IsSeparator(*p);
  }
  const size_t folder_length = strlen(folder);
  const size_t separator_length = ends_with_separator ? 0 : 1;
  const size_t length = folder_length + separator_length + strlen(name);
  if (length >= kMaxTargetPath || length >= capacity) return false;

  memcpy(target, folder, folder_length);
  if (separator_length) target[folder_length] = '\\';
  strcpy(target + folder_length + separator_length, name);
  return true;
}

}  // namespace zt
