/*
 * Matches paths against glob-style patterns and reads "PATTERN LETTERS" text into attribute rules.
 * MatchPattern normalizes a pattern, splits pattern and path at '/', and tries the pattern against
 * the whole path and against each shorter leading run of folders. Parse keeps rules in file order.
 * Find marks every matching rule as used and reports the last one's bits, so Unused, called
 * afterwards, lists the rules that never matched.
 */
#include "ztpack/attributes_file.h"

#include "ztpack/platform.h"
#include "ztpack/text.h"

namespace ztpack {

namespace {

// Empty components are kept: "a//b" gives {"a", "", "b"}, and "" gives {""}, so the result always
// has at least one element.
std::vector<std::u32string> Split(const std::u32string& path) {
  std::vector<std::u32string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = path.find(U'/', start);
    parts.push_back(path.substr(start, end == std::u32string::npos ? end : end - start));
    if (end == std::u32string::npos) return parts;
    start = end + 1;
  }
}

// A class at pattern[i] == '['; sets *next past it. A '[' without its ']'
// stands for itself.
bool MatchClass(const std::u32string& p, size_t i, char32_t c, size_t* next, bool* matched) {
  size_t k = i + 1;
  const bool negate = k < p.size() && (p[k] == U'!' || p[k] == U'^');
  if (negate) ++k;
  bool found = false;
  // The first member is taken even when it is ']', so "[]a]" matches ']' or 'a'.
  for (bool first = true; k < p.size() && (first || p[k] != U']'); first = false) {
    // A '-' followed by ']' is not a range, so "[a-]" holds both 'a' and '-'.
    if (k + 2 < p.size() && p[k + 1] == U'-' && p[k + 2] != U']') {
      found |= p[k] <= c && c <= p[k + 2];
      k += 3;
    } else {
      found |= p[k] == c;
      ++k;
    }
  }
  // With no closing ']', returning false makes MatchName compare the '[' literally.
  if (k >= p.size()) return false;
  *next = k + 1;
  *matched = found != negate;
  return true;
}

bool MatchName(const std::u32string& p, size_t pi, const std::u32string& s, size_t si) {
  while (pi < p.size()) {
    const char32_t pc = p[pi];
    if (pc == U'*') {
      // Every split point is tried, from none of the rest to all of it. Components hold no '/', so
      // '*' stays within one name.
      for (size_t k = si; k <= s.size(); ++k) {
        if (MatchName(p, pi + 1, s, k)) return true;
      }
      return false;
    }
    if (si == s.size()) return false;
    size_t next;
    bool matched;
    if (pc == U'[' && MatchClass(p, pi, s[si], &next, &matched)) {
      if (!matched) return false;
      pi = next;
    } else {
      if (pc != U'?' && pc != s[si]) return false;
      ++pi;
    }
    ++si;
  }
  return si == s.size();
}

bool MatchParts(const std::vector<std::u32string>& p, size_t pi, const std::vector<std::u32string>& s, size_t si) {
  if (pi == p.size()) return si == s.size();
  // "**" matches zero or more whole components, tried shortest first.
  if (p[pi] == U"**") {
    for (size_t k = si; k <= s.size(); ++k) {
      if (MatchParts(p, pi + 1, s, k)) return true;
    }
    return false;
  }
  return si < s.size() && MatchName(p[pi], 0, s[si], 0) && MatchParts(p, pi + 1, s, si + 1);
}

}  // namespace

bool MatchPattern(const std::u32string& pattern, const std::u32string& path) {
  std::u32string p = pattern;
  for (char32_t& c : p) {
    if (c == U'\\') c = U'/';
  }
  bool folder_only = false;
  if (!p.empty() && p.back() == U'/') {
    folder_only = true;
    p.pop_back();
  }
  if (!p.empty() && p[0] == U'/') p.erase(0, 1);
  else if (p.find(U'/') == std::u32string::npos) p = U"**/" + p;
  const std::vector<std::u32string> pattern_parts = Split(p);
  const std::vector<std::u32string> path_parts = Split(path);
  // The whole path, or one of the folders above the file.
  for (size_t length = folder_only ? path_parts.size() - 1 : path_parts.size(); length > 0; --length) {
    const std::vector<std::u32string> prefix(path_parts.begin(), path_parts.begin() + length);
    if (MatchParts(pattern_parts, 0, prefix, 0)) return true;
  }
  return false;
}

AttributeRules AttributeRules::Parse(const std::string& text, const std::string& label) {
  AttributeRules rules;
  int line_number = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++line_number;
    const std::string where = label + ":" + std::to_string(line_number) + ": ";

    std::u32string chars;
    if (!DecodeUtf8(line, &chars)) throw Failure(where + "not valid UTF-8");
    // Counting '\r' as blank lets files with CR LF line ends parse.
    auto blank = [](char32_t c) { return c == U' ' || c == U'\t' || c == U'\r'; };
    while (!chars.empty() && blank(chars.back())) chars.pop_back();
    size_t first = 0;
    while (first < chars.size() && blank(chars[first])) ++first;
    chars.erase(0, first);
    if (chars.empty() || chars[0] == U'#') continue;

    size_t letters_at = chars.size();
    while (letters_at > 0 && !blank(chars[letters_at - 1])) --letters_at;
    if (letters_at == 0) throw Failure(where + "expected a pattern, then letters (R, H, S, A or -)");
    AttributeRule rule;
    rule.line = line_number;
    rule.pattern = chars.substr(0, letters_at);
    while (!rule.pattern.empty() && blank(rule.pattern.back())) rule.pattern.pop_back();
    for (char32_t c : chars.substr(letters_at)) {
      switch (c) {
        case U'R': case U'r': rule.attributes |= kReadOnly; break;
        case U'H': case U'h': rule.attributes |= kHidden; break;
        case U'S': case U's': rule.attributes |= kSystem; break;
        case U'A': case U'a': rule.attributes |= kArchive; break;
        // A line of "-" yields 0, and as a later match it overrides earlier lines to no
        // attributes.
        case U'-': break;
        default:
          throw Failure(where + "unknown attribute letter " + DescribeCharacter(c) + " (use R, H, S, A or -)");
      }
    }
    rules.rules_.push_back(rule);
  }
  return rules;
}

// Not const: each matching rule is marked used, not only the last. The output is left untouched
// when nothing matches, so the caller must supply the default.
bool AttributeRules::Find(const std::u32string& path, uint32_t* attributes) {
  AttributeRule* last = nullptr;
  for (AttributeRule& rule : rules_) {
    if (MatchPattern(rule.pattern, path)) {
      rule.used = true;
      last = &rule;
    }
  }
  if (last) *attributes = last->attributes;
  return last != nullptr;
}

// The pointers refer into rules_ and stay valid only while rules_ is unchanged.
std::vector<const AttributeRule*> AttributeRules::Unused() const {
  std::vector<const AttributeRule*> unused;
  for (const AttributeRule& rule : rules_) {
    if (!rule.used) unused.push_back(&rule);
  }
  return unused;
}

}  // namespace ztpack
