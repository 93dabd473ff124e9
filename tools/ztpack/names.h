// Entry names. Whether the installer takes a stored name is decided by the
// rule it shares with ztpack (package/portable/entry_name.h); what is left
// here is ztpack's own business: turning source file names into entry
// names and back into files.
#pragma once

#include <string>
#include <vector>

namespace ztpack {

// Why the installer would stop at a stored (code page 932) name, or "".
std::string InstallerRefusal(const std::string& stored);

// Why one name from the source folder cannot become one component of an
// entry name, or "": a '\' in it would split it into folders on Windows.
std::string SourceComponentProblem(const std::u32string& component);

// Splits a stored name into UTF-8 components to write below a folder
// ('\' and '/' both separate, as on Windows). False, with the reason, for a
// name the installer refuses or that is not code page 932.
bool SplitStoredName(const std::string& stored, std::vector<std::string>* components, std::string* reason);

// The longest path the installer's ANSI calls can create.
constexpr size_t kMaxNameBytes = 259;

}  // namespace ztpack
