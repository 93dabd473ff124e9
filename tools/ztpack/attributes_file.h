// The attributes file: lines of "PATTERN LETTERS" that give packed files
// their Windows attribute bits.
//
//   # comment
//   docs/readme.txt   R
//   *.sys             HS
//   private/          H      (a folder: every file below it)
//
// Letters: R read-only, H hidden, S system, A archive, '-' for none. The
// last line that matches a file decides its letters; a file that no line
// matches gets A. R is added anyway to a file without write permission.
//
// Patterns name paths below the source folder with '/' (or '\') between
// folders, case-sensitively: '*' and '?' stay within one name, '**' spans
// folders, [abc], [a-z] and [!a] are character classes. A pattern without a
// folder part matches a name at any depth; a leading '/' anchors it at the
// top. A pattern that matches a folder applies to every file below it.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace ztpack {

constexpr uint32_t kReadOnly = 0x1;
constexpr uint32_t kHidden = 0x2;
constexpr uint32_t kSystem = 0x4;
constexpr uint32_t kArchive = 0x20;

// Matches a whole path ('/'-separated, no leading '/') against one pattern
// as described above.
bool MatchPattern(const std::u32string& pattern, const std::u32string& path);

struct AttributeRule {
  std::u32string pattern;
  uint32_t attributes = 0;
  int line = 0;
  bool used = false;
};

class AttributeRules {
 public:
  // Throws Failure naming "label:line" for a line it cannot read.
  static AttributeRules Parse(const std::string& text, const std::string& label);

  // The letters of the last matching line, or false when none matches.
  bool Find(const std::u32string& path, uint32_t* attributes);
  // Lines whose pattern matched no file, for warnings.
  std::vector<const AttributeRule*> Unused() const;

 private:
  std::vector<AttributeRule> rules_;
};

}  // namespace ztpack
