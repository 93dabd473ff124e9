// Entry names: what Windows can create and the installer can find.
#pragma once

#include <string>
#include <vector>

namespace ztpack {

// Why one path component cannot be a Windows file name, or "" when it can.
std::string ComponentProblem(const std::u32string& component);

// Splits a stored entry name into its components for writing below a folder
// ('\' and '/' both separate, as on Windows). False, with the reason, for
// names that would leave that folder or that Windows cannot create:
// absolute names, drive letters, empty, "." and ".." components.
bool SplitEntryName(const std::u32string& name, std::vector<std::u32string>* components, std::string* reason);

// The longest path the installer's ANSI calls can create.
constexpr size_t kMaxNameBytes = 259;

}  // namespace ztpack
