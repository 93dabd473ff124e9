// The one rule for the names a package stores: a relative path that stays
// inside the folder it is joined to, made of names Windows creates as they
// are. The installer applies it before it writes an entry, and ztpack when
// it builds, verifies, lists or extracts, so that a package ztpack accepts
// never stops the installer part way. Settings values that name a place
// below a folder (the script's name, a shortcut's group and title) follow
// it too.
#pragma once

namespace zt {

// Tells the first byte of a double-byte character in the code page that the
// name is read in, so that a second byte equal to '\' is not taken for a
// separator.
using LeadByteTest = bool (*)(unsigned char byte);

// Lead bytes of code page 932, the package's own: for readers that are not
// the installer, which reads names in the machine's ANSI code page.
bool IsCp932LeadByte(unsigned char byte);

enum class NameProblem {
  kNone,
  kEmpty,               // the name, or a component between separators
  kLeadingSeparator,    // an absolute name: "\a", "/a", "\\server\share"
  kDriveOrStream,       // any ':', as in "C:\a", "C:a", "a.txt:stream"
  kDotsOnly,            // ".", "..", ". ." climb or stay put
  kTrailingDotOrBlank,  // Windows drops them: "a.txt." is written as "a.txt"
  kReservedCharacter,   // control characters and < > " | ? *
  kDeviceName,          // CON, NUL, COM1, CONIN$ ... with or without extension
};

// The first problem of the name, in the order listed; '\' and '/' both
// separate components.
NameProblem FindNameProblem(const char* name, LeadByteTest is_lead_byte);
inline bool IsContainedEntryName(const char* name, LeadByteTest is_lead_byte) {
  return FindNameProblem(name, is_lead_byte) == NameProblem::kNone;
}

// A short English reason, for messages such as "<name>: <reason>".
const char* DescribeNameProblem(NameProblem problem);

}  // namespace zt
