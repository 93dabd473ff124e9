/*
 * Checks an entry name one component at a time. The scan steps over whole double-byte characters,
 * using the caller's lead-byte test, so that a second byte equal to '\' or '|' is never taken for
 * a separator or a reserved character. Each separator or the terminating NUL closes a component,
 * which ComponentProblem then judges. The first problem met in reading order is returned, and
 * DescribeNameProblem turns it into message text.
 */
#include "package/portable/entry_name.h"

#include <string.h>

namespace zt {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A second byte of a double-byte character never lies below 0x40 in any
// code page that has them, so the bytes that matter here (controls, '.',
// ' ', '/', ':', '"', '*', '<', '>', '?') always stand for themselves. '\'
// (0x5C) and '|' (0x7C) can be second bytes.
size_t CharacterLength(const char* p, LeadByteTest is_lead_byte) {
  // A lead byte followed by the terminating NUL (0 < 0x40) counts as one byte, so the scan never
  // steps past the end. Example: 0x83 0x5C counts as one character of 2 bytes.
  return is_lead_byte(static_cast<unsigned char>(p[0])) && static_cast<unsigned char>(p[1]) >= 0x40 ? 2 : 1;
}

bool IsReservedCharacter(unsigned char c) { return c < 0x20 || strchr("<>\"|?*", c) != nullptr; }

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// The platform opens these names as devices in any folder, also with an
// extension or blanks before it: "nul.txt", "aux .txt".
bool IsDeviceName(const char* component, size_t length) {
  // base ends at the first dot, then trailing blanks are dropped: "aux .txt" gives 4, then 3,
  // which matches "AUX".
  size_t base = 0;
  while (base < length && component[base] != '.') ++base;
  while (base > 0 && component[base - 1] == ' ') --base;
  static const char* const kDevices[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3",   "COM4",
                                         "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2",   "LPT3",
                                         "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9", "CONIN$", "CONOUT$"};
  for (const char* device : kDevices) {
    // Lengths must match exactly, so "COM10" and "CONX" pass; the comparison folds only ASCII
    // letters.
    if (strlen(device) != base) continue;
    size_t i = 0;
    while (i < base && UpperAscii(component[i]) == device[i]) ++i;
    if (i == base) return true;
  }
  return false;
}

NameProblem ComponentProblem(const char* component, size_t length) {
  if (length == 0) return NameProblem::kEmpty;
  // Runs before the trailing-dot test, so "..", "." and ". ." report kDotsOnly rather than
  // kTrailingDotOrBlank.
  bool only_dots_and_blanks = true;
  for (size_t i = 0; i < length; ++i) {
    if (component[i] != '.' && component[i] != ' ') only_dots_and_blanks = false;
  }
  if (only_dots_and_blanks) return NameProblem::kDotsOnly;
  const char last = component[length - 1];
  if (last == '.' || last == ' ') return NameProblem::kTrailingDotOrBlank;
  if (IsDeviceName(component, length)) return NameProblem::kDeviceName;
  return NameProblem::kNone;
}

}  // namespace

bool IsCp932LeadByte(unsigned char byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

NameProblem FindNameProblem(const char* name, LeadByteTest is_lead_byte) {
  if (name[0] == '\0') return NameProblem::kEmpty;
  if (IsSeparator(name[0])) return NameProblem::kLeadingSeparator;
  const char* component = name;
  for (const char* p = name;;) {
    if (*p == '\0' || IsSeparator(*p)) {
      const NameProblem problem = ComponentProblem(component, size_t(p - component));
      // "a//b" and "a/" close an empty component and return kEmpty.
      if (problem != NameProblem::kNone || *p == '\0') return problem;
      component = ++p;
      continue;
    }
    const size_t length = CharacterLength(p, is_lead_byte);
    // Only single-byte characters are tested, so a second byte 0x7C ('|') is allowed.
    if (length == 1) {
      if (*p == ':') return NameProblem::kDriveOrStream;
      if (IsReservedCharacter(static_cast<unsigned char>(*p))) return NameProblem::kReservedCharacter;
    }
    p += length;
  }
}

const char* DescribeNameProblem(NameProblem problem) {
  switch (problem) {
    case NameProblem::kNone: return "no problem";
    case NameProblem::kEmpty: return "it is empty or has an empty folder name";
    case NameProblem::kLeadingSeparator: return "it is an absolute name";
    case NameProblem::kDriveOrStream: return "it contains ':' (a drive or a stream)";
    case NameProblem::kDotsOnly: return "it has a component of only dots and blanks, such as '..'";
    case NameProblem::kTrailingDotOrBlank: return "a component ends with a dot or a blank, which Windows drops";
    case NameProblem::kReservedCharacter: return "it contains a control character or one of < > \" | ? *";
    case NameProblem::kDeviceName: return "a component is a Windows device name";
  }
  // Reached only for a value outside the enumerators.
  return "unknown problem";
}

}  // namespace zt
