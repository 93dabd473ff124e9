// The folder tokens the installer knows at the very start of
// DefaultDirectory, in the order it tries them, and its default value.
#pragma once

#include <string>

namespace ztpack {

enum FolderToken { kDeskTop, kProgramFiles, kTemp, kCurrentDirectory, kFolderTokenCount };

inline constexpr const char32_t* kFolderTokens[kFolderTokenCount] = {U"%DeskTop%", U"%Program Files%", U"%Temp%",
                                                                     U"%CurrentDirectory%"};

inline constexpr char32_t kDefaultDirectory[] = U"%DeskTop%";

// The token a value starts with, in any letter case, or kFolderTokenCount.
FolderToken LeadingFolderToken(const std::u32string& value);

}  // namespace ztpack
