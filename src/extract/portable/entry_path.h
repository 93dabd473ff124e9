// Where an entry is written: its stored name joined to the destination
// folder. Names come from the package file and are not trusted: one that
// would leave the folder or name a device is refused, never rewritten.
#pragma once

#include <stddef.h>

namespace zt {

// The longest joined path, terminator included: MAX_PATH, counted in
// bytes. The platform's ANSI file calls take paths of MAX_PATH characters;
// a path of this many bytes never has more characters than that.
constexpr size_t kMaxTargetPath = 260;

// Tells the first byte of a double-byte character in the ANSI code page, so
// that a second byte equal to '\' is not taken for a separator.
using LeadByteTest = bool (*)(unsigned char byte);

// True for a relative path that stays inside the folder it is joined to:
// folder names and a file name separated by '\' or '/', none empty, none
// made only of dots and blanks ("..", "."), no ':' (drives, streams) and
// no device name such as CON, NUL, COM1 or LPT1, with or without extension.
bool IsContainedEntryName(const char* name, LeadByteTest is_lead_byte);

// folder + '\' + name into target, unless the folder already ends with a
// separator. False, with target empty, for an empty folder, a name that is
// not contained, or a result that does not fit capacity or kMaxTargetPath.
bool JoinTargetPath(const char* folder, const char* name, LeadByteTest is_lead_byte, char* target,
                    size_t capacity);

}  // namespace zt
