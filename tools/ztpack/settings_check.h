// Reads a settings file the way the installer's profile reader will and
// tells what the installer would silently drop or misread.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ztpack {

struct SettingsProblem {
  int line;  // 1-based; 0 for the file as a whole
  std::string message;
  // Errors: values that would have the installer write outside the folder
  // meant for them, which it ignores or drops.
  bool is_error = false;
};

// text: the settings as the installer sees them (code page 932 decoded).
// is_packaged: whether the package holds an entry of that name, compared
// without regard to letter case as the installer compares.
// The value the installer reads for a key: fallback when the section or
// the key is missing or the key has no '='.
std::u32string ReadSetting(const std::u32string& text, const std::u32string& section, const std::u32string& key,
                           const std::u32string& fallback);

std::vector<SettingsProblem> CheckSettings(const std::u32string& text,
                                           const std::function<bool(const std::u32string&)>& is_packaged);

}  // namespace ztpack
