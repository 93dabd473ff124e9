/*
 * Joins a destination folder and a stored entry name into one target path, but only after the name
 * passes IsContainedEntryName. The folder is walked one character at a time, so that a double-byte
 * character's second byte is never read as a final separator.
 */
#include "extract/portable/entry_path.h"

#include <string.h>

namespace zt {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// See entry_name.cpp: only '\' needs the lead-byte test here.
size_t CharacterLength(const char* p, LeadByteTest is_lead_byte) {
  return is_lead_byte(static_cast<unsigned char>(p[0])) && static_cast<unsigned char>(p[1]) >= 0x40 ? 2 : 1;
}

}  // namespace

bool JoinTargetPath(const char* folder, const char* name, LeadByteTest is_lead_byte, char* target,
                    size_t capacity) {
  // Emptied first, so every false return leaves an empty string wherever there is room for one.
  if (capacity != 0) target[0] = '\0';
  if (folder[0] == '\0' || !IsContainedEntryName(name, is_lead_byte)) return false;

  bool ends_with_separator = false;
  for (const char* p = folder; *p; p += CharacterLength(p, is_lead_byte)) {
    ends_with_separator = IsSeparator(*p);
  }
  const size_t folder_length = strlen(folder);
  const size_t separator_length = ends_with_separator ? 0 : 1;
  const size_t length = folder_length + separator_length + strlen(name);
  // The terminator counts too. For example, "C:\Dest" (7) plus '\' plus "a.txt" (5) gives 13,
  // which fits in 14 bytes.
  if (length >= kMaxTargetPath || length >= capacity) return false;

  memcpy(target, folder, folder_length);
  if (separator_length) target[folder_length] = '\\';
  strcpy(target + folder_length + separator_length, name);
  return true;
}

}  // namespace zt
