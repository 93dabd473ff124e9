// Where an entry is written: its stored name joined to the destination
// folder. Names come from the package file and are not trusted: one that
// would leave the folder or name a device is refused, never rewritten.
#pragma once

#include <stddef.h>

#include "package/portable/entry_name.h"

namespace zt {

// The longest joined path, terminator included: MAX_PATH, counted in
// bytes. The platform's ANSI file calls take paths of MAX_PATH characters;
// a path of this many bytes never has more characters than that.
constexpr size_t kMaxTargetPath = 260;

// folder + '\' + name into target, unless the folder already ends with a
// separator. False, with target empty, for an empty folder, a name that is
// not contained, or a result that does not fit capacity or kMaxTargetPath.
bool JoinTargetPath(const char* folder, const char* name, LeadByteTest is_lead_byte, char* target,
                    size_t capacity);

}  // namespace zt
