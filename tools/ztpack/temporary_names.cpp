/*
 * Builds and recognises the names of OutputFile's temporary files for both platforms. The two
 * builders fix each shape, and IsTemporaryName tests a bare name against both. Each test reads the
 * name backwards from its end, since the base or target in front may contain anything, including
 * the mark itself.
 */
#include "ztpack/temporary_names.h"

#include <algorithm>

namespace ztpack {

namespace {

constexpr char kMark[] = ".ztpack-";
constexpr size_t kMarkLength = sizeof kMark - 1;
constexpr size_t kUniqueLength = 6;  // the XXXXXX that mkostemp replaces
constexpr char kWindowsEnd[] = ".tmp";
constexpr size_t kWindowsEndLength = sizeof kWindowsEnd - 1;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiAlnum(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool MarkEndsAt(const std::string& name, size_t end) {
  return end > kMarkLength && name.compare(end - kMarkLength, kMarkLength, kMark) == 0;
}

bool IsPosixTemporary(const std::string& name) {
  // A name of 15 characters or fewer cannot hold the dot, the 8-character mark, the six unique
  // characters and a non-empty base; ".a.ztpack-Ab12Cd" has 16.
  if (name.size() <= 1 + kMarkLength + kUniqueLength || name[0] != '.') return false;
  const size_t unique = name.size() - kUniqueLength;
  return MarkEndsAt(name, unique) && std::all_of(name.begin() + long(unique), name.end(), IsAsciiAlnum);
}

// Where the digits that end just before end start; npos when there are none.
size_t DigitsBefore(const std::string& name, size_t end) {
  size_t start = end;
  while (start > 0 && IsDigit(name[start - 1])) --start;
  return start == end ? std::string::npos : start;
}

bool IsWindowsTemporary(const std::string& name) {
  if (name.size() <= kWindowsEndLength ||
      name.compare(name.size() - kWindowsEndLength, kWindowsEndLength, kWindowsEnd) != 0) {
    return false;
  }
  const size_t attempt = DigitsBefore(name, name.size() - kWindowsEndLength);
  // The attempt digits must follow a '-', and the process digits before that must follow the mark:
  // "x.ztpack-412-3.tmp" puts attempt at '3' and process at '4'.
  if (attempt == std::string::npos || attempt == 0 || name[attempt - 1] != '-') return false;
  const size_t process = DigitsBefore(name, attempt - 1);
  return process != std::string::npos && MarkEndsAt(name, process);
}

}  // namespace

std::string PosixTemporaryTemplate(const std::string& base) {
  return "." + base + kMark + std::string(kUniqueLength, 'X');
}

std::string WindowsTemporaryName(const std::string& target, unsigned long process, unsigned attempt) {
  return target + kMark + std::to_string(process) + "-" + std::to_string(attempt) + kWindowsEnd;
}

bool IsTemporaryName(const std::string& name) { return IsPosixTemporary(name) || IsWindowsTemporary(name); }

}  // namespace ztpack
