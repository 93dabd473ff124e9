/*
 * Splits a UTF-16 command line into CommandLineOptions whose texts are spans into the line itself.
 * After the program path it walks blank-separated tokens of the form /NAME or /NAME=value,
 * matching names case-insensitively. /D= takes the rest of the line and ends the walk. Only the
 * first fault is kept, with the span of its token, and later tokens are still read.
 */
#include "frontend/portable/command_line.h"

namespace zt {

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

char16_t AsciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; }

// The word must be upper case, and the span has to match it exactly in length, so LOGX does not
// match LOG.
bool SpanIs(const char16_t* line, TextSpan span, const char* word) {
  size_t i = 0;
  for (; i < span.length && word[i]; ++i) {
    if (AsciiUpper(line[span.start + i]) != char16_t(word[i])) return false;
  }
  return i == span.length && !word[i];
}

// The program's path ends at its closing quote, or unquoted at the first
// blank: the rule the system's own argument splitting applies to it.
size_t AfterProgramPath(const char16_t* line) {
  size_t i = 0;
  if (line[0] == u'"') {
    for (i = 1; line[i] && line[i] != u'"'; ++i) {
    }
    // With no closing quote the path runs to the end, and no switch is read.
    return line[i] ? i + 1 : i;
  }
  while (line[i] && !IsBlank(line[i])) ++i;
  return i;
}

class Parser {
 public:
  explicit Parser(const char16_t* line) : line_(line) {}

  CommandLineOptions Run() {
    size_t i = AfterProgramPath(line_);
    bool log_seen = false, overwrite_seen = false;
    for (;;) {
      while (IsBlank(line_[i])) ++i;
      if (!line_[i]) break;
      const size_t token_start = i;
      // The name runs to '=' or a blank.
      size_t name_end = i;
      while (line_[name_end] && line_[name_end] != u'=' && !IsBlank(line_[name_end])) ++name_end;
      // Skips the token's first character, the presumed slash: for /LOG=x starting at i, name_end
      // is i+4 and the name is LOG from i+1. A token starting with '=' gets an empty name.
      const TextSpan name = {i + 1, name_end > i ? name_end - i - 1 : 0};
      const bool has_value = line_[name_end] == u'=';

      // Checked before any value is read, since this value keeps its blanks.
      if (line_[i] == u'/' && has_value && SpanIs(line_, name, "D")) {
        ParseDestination(token_start, name_end + 1);
        break;
      }
      TextSpan value = {name_end + 1, 0};
      bool value_sound = true;
      i = has_value ? ValueEnd(name_end + 1, &value, &value_sound) : name_end;
      const TextSpan token = {token_start, i - token_start};

      if (line_[token_start] != u'/') {
        Fault(CommandLineError::kUnknownSwitch, token);
      } else if (SpanIs(line_, name, "S") || SpanIs(line_, name, "SHORTCUTS") || SpanIs(line_, name, "?")) {
        if (has_value) {
          Fault(CommandLineError::kBadValue, token);
        } else if (SpanIs(line_, name, "S")) {
          options_.silent = true;
        } else if (SpanIs(line_, name, "?")) {
          options_.help = true;
          help_at_ = token;
        } else {
          options_.shortcuts = true;
        }
      } else if (SpanIs(line_, name, "LOG")) {
        // A repeat is a fault, and a value already taken is not replaced.
        if (log_seen) Fault(CommandLineError::kRepeated, token);
        log_seen = true;
        if (!has_value || !value_sound || value.length == 0) {
          Fault(CommandLineError::kBadValue, token);
        } else if (!options_.has_log) {
          options_.has_log = true;
          options_.log = value;
        }
      } else if (SpanIs(line_, name, "OVERWRITE")) {
        if (overwrite_seen) Fault(CommandLineError::kRepeated, token);
        overwrite_seen = true;
        // Quotes are outside the value span, so /OVERWRITE="newer" gives kNewer too.
        if (has_value && value_sound && SpanIs(line_, value, "ALWAYS")) {
          options_.overwrite = OverwritePolicy::kAlways;
        } else if (has_value && value_sound && SpanIs(line_, value, "NEWER")) {
          options_.overwrite = OverwritePolicy::kNewer;
        } else if (has_value && value_sound && SpanIs(line_, value, "NEVER")) {
          options_.overwrite = OverwritePolicy::kNever;
        } else {
          Fault(CommandLineError::kBadValue, token);
        }
      } else {
        Fault(CommandLineError::kUnknownSwitch, token);
      }
    }
    // Checked after the whole line, so the order of /S and /? does not matter.
    if (options_.silent && options_.help) Fault(CommandLineError::kHelpWhenSilent, help_at_);
    return options_;
  }

 private:
  // A quoted value ends at its closing quote, which a blank or the end
  // must follow; an unquoted one at the first blank.
  size_t ValueEnd(size_t i, TextSpan* value, bool* sound) {
    if (line_[i] != u'"') {
      value->start = i;
      while (line_[i] && !IsBlank(line_[i])) ++i;
      value->length = i - value->start;
      return i;
    }
    value->start = ++i;
    while (line_[i] && line_[i] != u'"') ++i;
    value->length = i - value->start;
    // An unclosed quote makes the value run to the end of the line, unsound.
    if (!line_[i]) {
      *sound = false;
      return i;
    }
    ++i;
    // For /LOG="a b"x the value is a b, marked unsound, and the token runs on to the next blank.
    if (line_[i] && !IsBlank(line_[i])) {
      *sound = false;
      while (line_[i] && !IsBlank(line_[i])) ++i;
    }
    return i;
  }

  // The rest of the line, as installers' callers pass it: unquoted, blanks
  // inside. A quote cannot be part of a folder name, so one is a mistake.
  void ParseDestination(size_t token_start, size_t i) {
    size_t end = i;
    while (line_[end]) ++end;
    while (end > i && IsBlank(line_[end - 1])) --end;
    const TextSpan token = {token_start, end - token_start};
    bool quoted = false;
    for (size_t k = i; k < end; ++k) quoted = quoted || line_[k] == u'"';
    if (end == i || quoted) {
      Fault(CommandLineError::kBadValue, token);
      return;
    }
    options_.has_destination = true;
    options_.destination = {i, end - i};
  }

  void Fault(CommandLineError error, TextSpan at) {
    // Keeps the first fault; later ones go unreported.
    if (options_.error != CommandLineError::kNone) return;
    options_.error = error;
    options_.error_at = at;
  }

  const char16_t* line_;
  CommandLineOptions options_;
  TextSpan help_at_;
};

}  // namespace

CommandLineOptions ParseCommandLine(const char16_t* line) { return Parser(line).Run(); }

}  // namespace zt
