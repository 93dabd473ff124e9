/*
 * Finds which folder token, in table order and ignoring letter case, a DefaultDirectory value
 * starts with.
 */
#include "ztpack/folder_tokens.h"

#include "ztpack/text.h"

namespace ztpack {

FolderToken LeadingFolderToken(const std::u32string& value) {
  for (int i = 0; i < kFolderTokenCount; ++i) {
    const std::u32string token = kFolderTokens[i];
    if (value.size() >= token.size() && FoldCase(value.substr(0, token.size())) == FoldCase(token)) {
      return FolderToken(i);
    }
  }
  return kFolderTokenCount;
}

}  // namespace ztpack
