// Stored names and the installer's verdict on them: one table that the
// installer's own run and every ztpack command are tested with.
#pragma once

#include "package/portable/entry_name.h"

namespace zt::test {

using P = zt::NameProblem;

struct NameCase {
  const char* source;  // '/' between folders; UTF-8 natively, code page 932 in the Windows tests
  zt::NameProblem problem;
};

inline const NameCase kNameCases[] = {
    {"CONIN$", P::kDeviceName},
    {"conin$.txt", P::kDeviceName},
    {"CONOUT$", P::kDeviceName},
    {"aux .txt", P::kDeviceName},
    {"sub/NUL", P::kDeviceName},
    {"com1/a.txt", P::kDeviceName},
    {"x.txt.", P::kTrailingDotOrBlank},
    {"x.txt ", P::kTrailingDotOrBlank},
    {"dir./a.txt", P::kTrailingDotOrBlank},
    {"...", P::kDotsOnly},
    {". ./a.txt", P::kDotsOnly},
    {"a:b", P::kDriveOrStream},
    {"a|b.txt", P::kReservedCharacter},
    {"what?.txt", P::kReservedCharacter},
    {"*.txt", P::kReservedCharacter},
    {"\"q\".txt", P::kReservedCharacter},
    {"a<b>", P::kReservedCharacter},
    {"tab\there", P::kReservedCharacter},
    // Taken: near misses of the above, and second bytes equal to '\' and '|'.
    {"CONSOLE.txt", P::kNone},
    {"conin$x", P::kNone},
    {"COM10", P::kNone},
    {"..a", P::kNone},
    {".profile", P::kNone},
    {"ソ.txt", P::kNone},
    {"ポ/ソ", P::kNone},
};

}  // namespace zt::test
