// The installer's command line, for packages that take one (the settings'
// CommandLine=1). Parsed from the wide command line as the system hands it
// over, program path included; values are spans of that text, so that the
// caller converts them as each needs (the destination to the ANSI code
// page, the log's path not at all).
#pragma once

#include <stddef.h>

namespace zt {

// [start, start + length) of the parsed text.
struct TextSpan {
  size_t start = 0;
  size_t length = 0;
};

enum class OverwritePolicy { kNever, kNewer, kAlways };

enum class CommandLineError {
  kNone,
  kUnknownSwitch,   // not one of the switches, or no switch at all
  kBadValue,        // a missing, empty or unknown value, or a value where none belongs
  kRepeated,        // a switch with a value given a second time
  kHelpWhenSilent,  // /? cannot be shown in a run that shows nothing
};

struct CommandLineOptions {
  bool silent = false;     // /S
  bool shortcuts = false;  // /SHORTCUTS
  bool help = false;       // /?
  OverwritePolicy overwrite = OverwritePolicy::kNever;  // /OVERWRITE=
  bool has_destination = false;  // /D=, the rest of the line
  TextSpan destination;
  bool has_log = false;  // /LOG=
  TextSpan log;
  // The first fault; the arguments after it are still read, so that a
  // faulty silent run is known as silent and finds its log.
  CommandLineError error = CommandLineError::kNone;
  TextSpan error_at;  // the offending argument as written
};

// Switches in any letter case, separated by blanks or tabs. A value may be
// quoted ("..."), except /D=, which takes the rest of the line as it is
// (trailing blanks dropped) and so comes last. Flags may be repeated.
CommandLineOptions ParseCommandLine(const char16_t* line);

}  // namespace zt
