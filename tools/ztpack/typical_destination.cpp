/*
 * Turns a DefaultDirectory value into a likely install folder and its length in code page 932
 * bytes. A leading token or a relative value starts from a typical folder, with the rest appended;
 * an absolute value is taken as it is. shown and length are changed together throughout, so
 * trimming separators at the end keeps them in step.
 */
#include "ztpack/typical_destination.h"

#include "ztpack/folder_tokens.h"
#include "ztpack/text.h"

namespace ztpack {

namespace {

const char kUser[] = "<user>";

// By FolderToken.
const char* const kTypicalFolders[kFolderTokenCount] = {
    "C:\\Users\\<user>\\Desktop",
    "C:\\Program Files (x86)",
    "C:\\Users\\<user>\\AppData\\Local\\Temp",
    "C:\\Users\\<user>\\Downloads",
};

Destination Typical(const char* folder) {
  Destination destination;
  destination.shown = folder;
  destination.length = destination.shown.size();
  if (destination.shown.find(kUser) != std::string::npos) {
    // <user> takes 6 bytes in shown but counts as 20, so a folder that contains it grows by 14:
    // the Desktop folder's 23 characters count as 37.
    destination.length += kTypicalUserNameLength - (sizeof kUser - 1);
  }
  return destination;
}

bool IsSeparator(char32_t c) { return c == U'\\' || c == U'/'; }

// PathIsRelative: neither a root ("\...", "\\server") nor a drive ("C:").
bool IsRelative(const std::u32string& value) {
  return !(!value.empty() && IsSeparator(value[0])) && !(value.size() >= 2 && value[1] == U':');
}

// Appends as PathAppend does: leading separators of the rest dropped, one
// separator between.
bool Append(Destination* destination, std::u32string rest) {
  while (!rest.empty() && IsSeparator(rest[0])) rest.erase(0, 1);
  if (rest.empty()) return true;
  std::string bytes;
  if (!ToCp932(rest, &bytes, nullptr)) return false;
  destination->shown += "\\" + EncodeUtf8(rest);
  // One byte for the separator plus the code page 932 size of the rest, so appending "Foo" adds 4.
  destination->length += 1 + bytes.size();
  return true;
}

// A separator at the end changes nothing: the installer adds one only where
// there is none.
void DropTrailingSeparators(Destination* destination) {
  while (!destination->shown.empty() && (destination->shown.back() == '\\' || destination->shown.back() == '/')) {
    destination->shown.pop_back();
    --destination->length;
  }
}

}  // namespace

bool TypicalDestination(const std::u32string& default_directory, Destination* destination) {
  const FolderToken token = LeadingFolderToken(default_directory);
  if (token != kFolderTokenCount) {
    *destination = Typical(kTypicalFolders[token]);
    // The rest begins right after the token and is measured by the length of kFolderTokens[token];
    // a rest that is only separators appends nothing.
    if (!Append(destination, default_directory.substr(std::u32string(kFolderTokens[token]).size()))) return false;
  } else if (IsRelative(default_directory)) {
    *destination = Typical(kTypicalFolders[kCurrentDirectory]);
    if (!Append(destination, default_directory)) return false;
  } else {
    std::string bytes;
    if (!ToCp932(default_directory, &bytes, nullptr)) return false;
    destination->shown = EncodeUtf8(default_directory);
    destination->length = bytes.size();
  }
  DropTrailingSeparators(destination);
  return true;
}

}  // namespace ztpack
