/*
 * Reads installer settings text as the installer's profile reader would, as sections and keys in
 * file order, and then checks that model. Checker runs the layout, shortcut and preference checks
 * in turn and returns every problem sorted by line. Names are compared with case folded, and the
 * first match always wins, matching the installer, which reads only the first of any repeat.
 * Whether a named file is packaged is left to a predicate supplied by the caller. ReadSetting
 * reads one value through the same parser and value rules.
 */
#include "ztpack/settings_check.h"

#include <algorithm>

#include "ztpack/folder_tokens.h"
#include "ztpack/identity.h"
#include "ztpack/names.h"
#include "ztpack/text.h"

namespace ztpack {

namespace {

// The profile reader's model of the file: sections in file order, each
// with its keys in file order; the first holds lines before any section.
struct Key {
  // The trimmed text before any '=', or the whole line when it has no '='.
  std::u32string name;
  // False for a line with no '='; the installer then reads the default.
  bool has_value = false;
  std::u32string value;
  // Line numbers start at 1 and count blank lines too.
  int line = 0;
};

struct Section {
  std::u32string name;
  int line = 0;
  std::vector<Key> keys;
};

bool IsBlank(char32_t c) { return c == U' ' || c == U'\t' || c == U'\r' || c == U'\v' || c == U'\f' || c == 0x1A; }

std::u32string Trim(const std::u32string& s) {
  size_t first = 0, last = s.size();
  while (first < last && IsBlank(s[first])) ++first;
  while (last > first && IsBlank(s[last - 1])) --last;
  return s.substr(first, last - first);
}

bool SameName(const std::u32string& a, const std::u32string& b) { return FoldCase(a) == FoldCase(b); }

std::string Show(const std::u32string& s) { return ToDisplay(s); }

struct Parsed {
  std::vector<Section> sections;
  std::vector<SettingsProblem> problems;
};

// Lines are split only at '\n', and Trim removes any '\r'. A section name is the text between '['
// and the last ']', so blanks inside the brackets stay in the name and anything after ']' is
// dropped. A '[' line with no ']' is recorded as a problem and then falls through to be read as a
// key line.
Parsed Parse(const std::u32string& text) {
  Parsed parsed;
  parsed.sections.emplace_back();  // lines before the first section
  int line_number = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find(U'\n', start);
    if (end == std::u32string::npos) end = text.size();
    const std::u32string line = Trim(text.substr(start, end - start));
    // When the last line has no '\n', start moves past the end and the loop stops. A final '\n'
    // adds no empty line.
    start = end + 1;
    ++line_number;
    if (line.empty()) continue;
    if (line[0] == U'[') {
      const size_t close = line.rfind(U']');
      if (close != std::u32string::npos) {
        Section section;
        section.name = line.substr(1, close - 1);
        section.line = line_number;
        parsed.sections.push_back(section);
        continue;
      }
      parsed.problems.push_back({line_number, "'" + Show(line) + "' has no closing ']': it does not start a section"});
    }
    Key key;
    key.line = line_number;
    // When there is no '=', substr(0, npos) takes the whole line as the name.
    const size_t equals = line.find(U'=');
    key.name = Trim(line.substr(0, equals));
    if (equals != std::u32string::npos) {
      key.has_value = true;
      key.value = Trim(line.substr(equals + 1));
    }
    parsed.sections.back().keys.push_back(key);
  }
  return parsed;
}

// Skips index 0, which holds the lines before any section. Since it returns the first match, a
// result other than a section's own address shows that section is a repeat.
const Section* FindSection(const Parsed& parsed, const std::u32string& name) {
  for (size_t i = 1; i < parsed.sections.size(); ++i) {
    if (SameName(parsed.sections[i].name, name)) return &parsed.sections[i];
  }
  return nullptr;
}

// A null section gives null, so FindKey(FindSection(...)) can be chained safely.
const Key* FindKey(const Section* section, const std::u32string& name) {
  if (!section) return nullptr;
  for (const Key& key : section->keys) {
    if (SameName(key.name, name)) return &key;
  }
  return nullptr;
}

// The value GetPrivateProfileString gives: the default for a missing key
// or one without '=', quotes around the whole value removed.
std::u32string ReadValue(const Key* key, const std::u32string& fallback) {
  if (!key || !key->has_value) return fallback;
  const std::u32string& v = key->value;
  // For example, "a b" in double quotes gives a b. A value of just one quote character is kept,
  // because it is shorter than 2, and mismatched quotes are also kept.
  if (v.size() >= 2 && (v[0] == U'"' || v[0] == U'\'') && v.back() == v[0]) return v.substr(1, v.size() - 2);
  return v;
}

// Levenshtein distance using a single row. diagonal holds the previous row's entry for j-1 before
// it is overwritten. For example, kitten and sitting give 3.
size_t EditDistance(const std::u32string& a, const std::u32string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// Names that are equal after case folding are not "near", because exact matches are handled
// elsewhere. Up to 2 edits are allowed when the known name is longer than 6, otherwise 1. For
// example, Publsher against Publisher is 1 edit within 2, and Tite against Title is 1 edit within
// 1.
bool Near(const std::u32string& a, const std::u32string& b) {
  const std::u32string fa = FoldCase(a), fb = FoldCase(b);
  return fa != fb && EditDistance(fa, fb) <= (fb.size() > 6 ? 2u : 1u);
}

// The order matters, because the first near match in this list is the one suggested.
const std::vector<std::u32string> kPreferenceKeys = {U"DefaultDirectory", U"TitleFormat",    U"AutoOpenFile",
                                                     U"InfoFileName",     U"UninstallName",  U"RemoveRegKey",
                                                     U"DisplayVersion",   U"Publisher",      U"DisplayIcon",
                                                     U"CommandLine"};
// The installer reads these names exactly as written here, Argments included.
const std::vector<std::u32string> kShortcutKeys = {U"FileName", U"Title", U"CreatePath", U"Argments"};
const std::u32string kShortcutPrefix = U"ShortCut";
const std::u32string kSettingsName = U"ZTInstaller.cfg";
// A value longer than this many code page 932 bytes is cut by the installer.
constexpr size_t kValueLimit = 4095;

// ASCII digits only, and an empty string is false.
bool IsDigits(const std::u32string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char32_t c) { return c >= U'0' && c <= U'9'; });
}

// The number of a [ShortCut<n>] section as the installer forms the names
// ("ShortCut%d": no leading zeros), or -1.
long ShortcutNumber(const std::u32string& name) {
  if (name.size() <= kShortcutPrefix.size() || !SameName(name.substr(0, kShortcutPrefix.size()), kShortcutPrefix)) {
    return -1;
  }
  const std::u32string digits = name.substr(kShortcutPrefix.size());
  // For example, ShortCut12 gives 12, shortcut3 gives 3, and ShortCut012 gives -1. The limit of 9
  // digits keeps the number within stol's range.
  if (!IsDigits(digits) || (digits.size() > 1 && digits[0] == U'0') || digits.size() > 9) return -1;
  return std::stol(EncodeUtf8(digits));
}

// For example, 7 gives ShortCut7. std::to_string yields only ASCII characters, so each one widens
// directly.
std::u32string ShortcutName(long n) {
  std::u32string name = kShortcutPrefix;
  for (char c : std::to_string(n)) name += char32_t(c);
  return name;
}

std::string Bracketed(const std::u32string& name) { return "[" + Show(name) + "]"; }

// Meant for a single Run: the constructor parses the text, and Run collects and sorts the
// problems.
class Checker {
 public:
  Checker(const std::u32string& text, const std::function<bool(const std::u32string&)>& is_packaged)
      : parsed_(Parse(text)), is_packaged_(is_packaged) {}

  std::vector<SettingsProblem> Run() {
    problems_ = parsed_.problems;
    CheckLayout();
    CheckShortcuts();
    CheckPreference();
    // Parser problems go in first. The stable sort keeps problems on the same line in the order
    // they were found.
    std::stable_sort(problems_.begin(), problems_.end(),
                     [](const SettingsProblem& a, const SettingsProblem& b) { return a.line < b.line; });
    return problems_;
  }

 private:
  void Warn(int line, const std::string& message) { problems_.push_back({line, message}); }
  // Sets the problem's third member to true; Warn leaves it at its default.
  void Fail(int line, const std::string& message) { problems_.push_back({line, message, true}); }

  // A value naming a place below a folder must pass the installer's name
  // rule, in code page 932 as the installer reads it; false after
  // reporting it. A value with no code page 932 form fails the conversion
  // of the whole file instead.
  bool CheckPlace(int line, const std::string& what, const std::u32string& value, const std::string& consequence) {
    std::string bytes;
    if (!ToCp932(value, &bytes, nullptr)) return true;
    const std::string refusal = InstallerRefusal(bytes);
    if (refusal.empty()) return true;
    Fail(line, what + ": " + refusal + "; " + consequence);
    return false;
  }

  // Names, spelling and repetition of sections and keys.
  void CheckLayout() {
    // Only the first stray line before any section is reported, because of the break. Comment
    // lines and broken section lines are skipped.
    for (const Key& key : parsed_.sections[0].keys) {
      // Comments, and broken section lines, which have their own warning.
      if (key.name.empty() || (key.name[0] != U';' && key.name[0] != U'[')) {
        Warn(key.line, "this line comes before any [section]: the installer never reads it");
        break;
      }
    }
    for (size_t i = 1; i < parsed_.sections.size(); ++i) {
      const Section& section = parsed_.sections[i];
      const Section* first = FindSection(parsed_, section.name);
      if (first != &section) {
        Warn(section.line, Bracketed(section.name) + " appears again (first at line " + std::to_string(first->line) +
                               "): the installer reads only the first");
        continue;
      }
      const std::vector<std::u32string>* keys = nullptr;
      if (SameName(section.name, U"Preference")) keys = &kPreferenceKeys;
      else if (ShortcutNumber(section.name) >= 0) keys = &kShortcutKeys;
      else CheckUnknownSection(section);
      // Each known section also gets the other section's key list, so a key in the wrong section
      // can be pointed to the right one. Unknown sections get no key checks.
      if (keys) CheckKeys(section, *keys, keys == &kPreferenceKeys ? kShortcutKeys : kPreferenceKeys);
    }
  }

  // Splits off the trailing digits and strips blanks, '_' and '-' from the end of the stem. For
  // example, "[ Preference ]" gets the note about blanks, Prefernce gets "did you mean
  // [Preference]?", and Shortcut_01 gets "did you mean [ShortCut1]?" with the note about leading
  // zeros. A number made only of zeros becomes 0.
  void CheckUnknownSection(const Section& section) {
    const std::u32string& name = section.name;
    std::string message = "unknown section " + Bracketed(name) + ": the installer never reads it";
    const std::u32string trimmed = Trim(name);
    const std::u32string folded = FoldCase(trimmed);
    size_t digits_at = folded.size();
    while (digits_at > 0 && folded[digits_at - 1] >= U'0' && folded[digits_at - 1] <= U'9') --digits_at;
    const std::u32string digits = trimmed.substr(digits_at);
    std::u32string stem = trimmed.substr(0, digits_at);
    while (!stem.empty() && (IsBlank(stem.back()) || stem.back() == U'_' || stem.back() == U'-')) stem.pop_back();
    if (trimmed != name && (SameName(trimmed, U"Preference") || ShortcutNumber(trimmed) >= 0)) {
      message += " (blanks inside the brackets are part of the name)";
    } else if (SameName(trimmed, U"Preference") || Near(trimmed, U"Preference")) {
      message += "; did you mean [Preference]?";
    } else if (!digits.empty() && (SameName(stem, kShortcutPrefix) || Near(stem, kShortcutPrefix))) {
      const size_t nonzero = digits.find_first_not_of(U'0');
      const std::u32string number = nonzero == std::u32string::npos ? U"0" : digits.substr(nonzero);
      message += "; did you mean " + Bracketed(kShortcutPrefix + number) + "?";
      if (SameName(stem, kShortcutPrefix) && number != digits) message += " (section numbers have no leading zeros)";
    }
    Warn(section.line, message);
  }

  // For a known key, this reports repeats, a missing '=' and a value that is too long. For any
  // other line, it reports a line with no '=' as unread; otherwise it reports an unknown key,
  // adding a near spelling from this section or the other section it belongs in.
  void CheckKeys(const Section& section, const std::vector<std::u32string>& known,
                 const std::vector<std::u32string>& other) {
    const std::string where = " in " + Bracketed(section.name);
    for (const Key& key : section.keys) {
      if (!key.name.empty() && (key.name[0] == U';' || key.name[0] == U'[')) continue;  // as above
      const auto is = [&](const std::u32string& k) { return SameName(k, key.name); };
      const bool is_known = std::any_of(known.begin(), known.end(), is);
      if (is_known) {
        const Key* first = FindKey(&section, key.name);
        if (first != &key) {
          Warn(key.line, Show(key.name) + where + " appears again (first at line " + std::to_string(first->line) +
                             "): the installer reads only the first");
        } else if (!key.has_value) {
          Warn(key.line, Show(key.name) + where + " has no '=': the installer reads its default");
        } else {
          std::string bytes;
          // The length is measured on the unquoted value in code page 932 bytes. A value with no
          // such form is skipped here.
          if (ToCp932(ReadValue(&key, U""), &bytes, nullptr) && bytes.size() > kValueLimit) {
            Warn(key.line, Show(key.name) + where + " is " + std::to_string(bytes.size()) +
                               " bytes long: the installer cuts it to " + std::to_string(kValueLimit));
          }
        }
        continue;
      }
      if (!key.has_value) {
        Warn(key.line, "'" + Show(key.name) + "'" + where + " is not a key=value line: the installer never reads it");
        continue;
      }
      std::string message = "unknown key '" + Show(key.name) + "'" + where + ": the installer never reads it";
      const auto near = std::find_if(known.begin(), known.end(), [&](const std::u32string& k) { return Near(key.name, k); });
      if (near != known.end()) {
        message += "; it reads '" + Show(*near) + "'";
        if (*near == U"Argments") message += " (spelled so)";
      } else if (std::any_of(other.begin(), other.end(), is)) {
        message += "; " + Show(key.name) + " belongs in " +
                   (&other == &kShortcutKeys ? std::string("a [ShortCutN] section") : std::string("[Preference]"));
      }
      Warn(key.line, message);
    }
  }

  // Uses the key's line when there is a key, otherwise the section's line, otherwise 0.
  int LineOf(const Section* section, const Key* key) const { return key ? key->line : section ? section->line : 0; }

  // A name the settings give for a packaged file: is it there, and will it
  // be installed?
  bool CheckTarget(const std::u32string& name, int line, const std::string& what, const std::string& consequence) {
    if (is_packaged_(name)) {
      if (SameName(name, kSettingsName)) {
        Warn(line, what + " names the settings file, which the installer never installs");
      }
      return true;
    }
    std::string message = what + " '" + Show(name) + "' is not packaged: " + consequence;
    // Retries with '/' turned into '\' just to give a hint. For example, bin/app.exe may be
    // missing while bin\app.exe is packaged.
    std::u32string backslashed = name;
    std::replace(backslashed.begin(), backslashed.end(), U'/', U'\\');
    if (backslashed != name && is_packaged_(backslashed)) {
      message += " (names use '\\' between folders: '" + Show(backslashed) + "' is packaged)";
    }
    Warn(line, message);
    return false;
  }

  // Walks ShortCut0, ShortCut1 and so on, as the installer does. The walk ends at the first
  // missing section, empty FileName or unpackaged file, because the installer's list ends there
  // too. Problems with Title or CreatePath only drop that one shortcut, so the walk goes on.
  void CheckShortcuts() {
    long n = 0;
    int stop_line = 0;
    for (;; ++n) {
      const Section* section = FindSection(parsed_, ShortcutName(n));
      if (!section) break;
      const Key* file_key = FindKey(section, U"FileName");
      const std::u32string file = ReadValue(file_key, U"");
      const std::string what = Bracketed(section->name) + " FileName";
      stop_line = LineOf(section, file_key);
      if (file.empty()) {
        Warn(stop_line, Bracketed(section->name) + " has no FileName: the installer ends its shortcut list here" +
                            NeverRead(n));
        return;
      }
      if (!CheckTarget(file, stop_line, what, "the installer ends its shortcut list here" + NeverRead(n))) return;
      const std::string dropped = "the installer drops this shortcut";
      const Key* title_key = FindKey(section, U"Title");
      const std::u32string title = ReadValue(title_key, U"");
      if (title.empty()) {
        Warn(section->line, Bracketed(section->name) + " has no Title: the shortcut file would be named '.lnk'");
      } else {
        CheckPlace(title_key->line, Bracketed(section->name) + " Title '" + Show(title) + "'", title, dropped);
      }
      const Key* group_key = FindKey(section, U"CreatePath");
      const std::u32string group = ReadValue(group_key, U"");
      if (!group.empty()) {
        CheckPlace(group_key->line, Bracketed(section->name) + " CreatePath '" + Show(group) + "'", group, dropped);
      }
    }
    // Section n is missing: any later one is a gap in the numbering.
    const std::string later = NeverRead(n - 1);
    if (!later.empty()) {
      Warn(FirstLaterShortcutLine(n - 1), "there is no " + Bracketed(ShortcutName(n)) +
                                              ": the installer ends its shortcut list there" + later);
    }
  }

  // "; [ShortCut3], [ShortCut5] are never read" for the shortcut sections
  // numbered after n, or "" when there are none.
  std::string NeverRead(long n) const {
    std::vector<std::pair<long, const Section*>> later;
    for (size_t i = 1; i < parsed_.sections.size(); ++i) {
      const long k = ShortcutNumber(parsed_.sections[i].name);
      if (k > n && FindSection(parsed_, parsed_.sections[i].name) == &parsed_.sections[i]) {
        later.emplace_back(k, &parsed_.sections[i]);
      }
    }
    if (later.empty()) return "";
    std::sort(later.begin(), later.end(),
              [](const std::pair<long, const Section*>& a, const std::pair<long, const Section*>& b) {
                return a.first < b.first;
              });
    std::string list;
    for (const auto& k : later) list += (list.empty() ? "" : ", ") + Bracketed(k.second->name);
    return "; " + list + (later.size() == 1 ? " is" : " are") + " never read";
  }

  // Returns the first match in file order, which need not be the lowest number.
  int FirstLaterShortcutLine(long n) const {
    for (size_t i = 1; i < parsed_.sections.size(); ++i) {
      if (ShortcutNumber(parsed_.sections[i].name) > n) return parsed_.sections[i].line;
    }
    return 0;
  }

  void CheckPreference() {
    const Section* preference = FindSection(parsed_, U"Preference");
    if (!preference) return;

    const Key* open_key = FindKey(preference, U"AutoOpenFile");
    const std::u32string open = ReadValue(open_key, U"");
    if (!open.empty()) CheckTarget(open, open_key->line, "AutoOpenFile", "the installer drops it and opens nothing");

    // Checked whenever '=' is present, even when the value is empty.
    if (const Key* info_key = FindKey(preference, U"InfoFileName"); info_key && info_key->has_value) {
      CheckInfoFileName(ReadValue(info_key, U""), info_key->line);
    }

    const Key* icon_key = FindKey(preference, U"DisplayIcon");
    const std::u32string icon = ReadValue(icon_key, U"");
    if (!icon.empty()) {
      CheckTarget(icon, icon_key->line, "DisplayIcon", "the list of programs would show no icon for it");
    }

    // The version resource's fixed part holds at most four 16-bit numbers.
    const Key* version_key = FindKey(preference, U"DisplayVersion");
    const std::u32string version = ReadValue(version_key, U"");
    uint16_t parts[4];
    if (!version.empty() && !ParseVersionNumber(version, parts)) {
      Fail(version_key->line, "DisplayVersion '" + Show(version) +
                                  "' is not a version number: one to four numbers of 0 to 65535 with dots between "
                                  "them, such as 1.2.3, which the installer's version information holds");
    }

    const Key* directory_key = FindKey(preference, U"DefaultDirectory");
    if (directory_key && directory_key->has_value) CheckDirectory(ReadValue(directory_key, U""), directory_key->line);

    // The installer takes a command line only for exactly 1: anything else
    // would quietly leave unattended installs off.
    const Key* command_key = FindKey(preference, U"CommandLine");
    const std::u32string command = ReadValue(command_key, U"");
    // A CommandLine key with no '=' reads as "" and so fails. A missing key is never reported.
    if (command_key && command != U"0" && command != U"1") {
      Fail(command_key->line, "CommandLine '" + Show(command) + "' must be 0 or 1 (1: the installer takes /S, /D= and "
                              "its other switches)");
    } else if (command == U"1" && ReadValue(FindKey(preference, U"UninstallName"), U"").empty()) {
      Warn(command_key->line, "CommandLine=1 without an UninstallName: an unattended install would leave no "
                              "uninstall entry, so nothing could remove it");
    }
  }

  // The script is written beside the installed files, under the name the
  // installer gives it: the value with its extension forced to .inf.
  void CheckInfoFileName(const std::u32string& info, int line) {
    // PathFindExtension: from the last dot that no '\' or blank follows.
    const size_t dot = info.find_last_of(U".\\ ");
    const bool has_extension = dot != std::u32string::npos && info[dot] == U'.';
    const bool ends_in_inf = has_extension && SameName(info.substr(dot), U".inf");
    // For example, setup.txt becomes setup.inf and "read me" becomes "read me.inf". For a\b.c, the
    // last match is '.', so the name becomes a\b.inf, which then fails the single-name check
    // below.
    const std::u32string becomes = ends_in_inf ? info : (has_extension ? info.substr(0, dot) : info) + U".inf";
    const std::string ignored = "the installer ignores it and writes 'install.inf'";
    std::string what = "InfoFileName '" + Show(info) + "'";
    if (becomes != info) what += " (as '" + Show(becomes) + "')";
    // The check is made on the name the installer would really write, not on the raw value.
    if (becomes.find_first_of(U"\\/") != std::u32string::npos) {
      Fail(line, what + " is not a single file name; " + ignored);
      return;
    }
    if (!CheckPlace(line, what, becomes, ignored)) return;
    if (!ends_in_inf) {
      Warn(line, "InfoFileName '" + Show(info) + "' does not end in .inf: the installer writes '" + Show(becomes) + "'");
    }
  }

  void CheckDirectory(const std::u32string& value, int line) {
    // Any other result means a known token leads the value, so there is nothing to report.
    if (LeadingFolderToken(value) != kFolderTokenCount) return;
    const std::string known = "known tokens are %DeskTop%, %Program Files%, %Temp% and %CurrentDirectory%";
    if (!value.empty() && value[0] == U'%') {
      const size_t close = value.find(U'%', 1);
      // The token runs up to and including the second '%', or covers the whole value when there is
      // no second '%'.
      const std::u32string token = value.substr(0, close == std::u32string::npos ? close : close + 1);
      std::string message = "DefaultDirectory starts with the unknown folder token '" + Show(token) +
                            "': the installer takes the whole value as a folder name; " + known;
      std::u32string squeezed;
      for (char32_t c : token) {
        if (!IsBlank(c) && c != U'_') squeezed += c;
      }
      for (const std::u32string t : kFolderTokens) {
        std::u32string t_squeezed = t;
        t_squeezed.erase(std::remove(t_squeezed.begin(), t_squeezed.end(), U' '), t_squeezed.end());
        // Blanks and '_' are removed from the written token and spaces from each known one before
        // comparing, or the two must be near. More than one suggestion can be added.
        if (SameName(squeezed, t_squeezed) || Near(token, t)) message += "; did you mean " + Show(t) + "?";
      }
      Warn(line, message);
      return;
    }
    // The search ignores case, and only the first token found is reported.
    const std::u32string folded = FoldCase(value);
    for (const std::u32string token : kFolderTokens) {
      if (folded.find(FoldCase(token)) != std::u32string::npos) {
        Warn(line, "DefaultDirectory has " + Show(token) +
                       " after its start: tokens count only at the very start, so the installer takes it literally");
        return;
      }
    }
  }

  Parsed parsed_;
  // Holds a reference, so it relies on the caller's function outliving the Checker, as it does
  // with the temporary in CheckSettings.
  const std::function<bool(const std::u32string&)>& is_packaged_;
  std::vector<SettingsProblem> problems_;
};

}  // namespace

// Uses the same parser and quote rules as the checks, so the value read matches what was checked.
// A missing section or key gives fallback.
std::u32string ReadSetting(const std::u32string& text, const std::u32string& section, const std::u32string& key,
                           const std::u32string& fallback) {
  const Parsed parsed = Parse(text);
  return ReadValue(FindKey(FindSection(parsed, section), key), fallback);
}

std::vector<SettingsProblem> CheckSettings(const std::u32string& text,
                                           const std::function<bool(const std::u32string&)>& is_packaged) {
  return Checker(text, is_packaged).Run();
}

}  // namespace ztpack
