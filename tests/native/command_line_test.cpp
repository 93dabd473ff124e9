// The installer's command line: each case is a whole line as the system
// hands it over and what the installer reads from it, in one text.
#include "frontend/portable/command_line.h"

#include <gtest/gtest.h>

#include <string>

namespace zt {
namespace {

std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? char(c) : '#';
  return out;
}

// The options in a compact form: flags, then values and the fault with the
// text they span.
std::string Describe(const std::u16string& line) {
  const CommandLineOptions o = ParseCommandLine(line.c_str());
  const auto span = [&line](TextSpan s) { return "[" + Narrow(line.substr(s.start, s.length)) + "]"; };
  std::string out;
  if (o.silent) out += " S";
  if (o.shortcuts) out += " SHORTCUTS";
  if (o.help) out += " ?";
  if (o.overwrite == OverwritePolicy::kAlways) out += " always";
  if (o.overwrite == OverwritePolicy::kNewer) out += " newer";
  if (o.has_destination) out += " D=" + span(o.destination);
  if (o.has_log) out += " LOG=" + span(o.log);
  static const char* const kErrors[] = {"", "unknown", "bad value", "repeated", "help when silent"};
  if (o.error != CommandLineError::kNone) out += std::string(" error ") + kErrors[int(o.error)] + " " + span(o.error_at);
  return out.empty() ? out : out.substr(1);
}

TEST(CommandLine, ProgramPathIsNeverASwitch) {
  const struct {
    const char16_t* line;
    const char* read;
  } cases[] = {
      {u"setup.exe", ""},
      {u"\"C:\\My Files\\setup.exe\"", ""},
      {u"\"C:\\My Files\\setup.exe\" /S", "S"},
      {u"\"C:\\dl\\/S x.exe\" /SHORTCUTS", "SHORTCUTS"},
      {u"C:\\dl\\setup.exe\t/S", "S"},
      {u"\"C:\\unterminated /S", ""},
      {u"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Describe(c.line), c.read) << Narrow(c.line);
}

TEST(CommandLine, SwitchesAndTheirValues) {
  const struct {
    const char16_t* line;
    const char* read;
  } cases[] = {
      {u"setup.exe /S /SHORTCUTS /OVERWRITE=newer /LOG=C:\\x.log", "S SHORTCUTS newer LOG=[C:\\x.log]"},
      {u"setup.exe /s /shortcuts /overwrite=ALWAYS /log=x.log", "S SHORTCUTS always LOG=[x.log]"},
      {u"setup.exe /OVERWRITE=Never", ""},
      {u"setup.exe /?", "?"},
      {u"setup.exe   /S   ", "S"},
      {u"setup.exe /LOG=\"C:\\my logs\\a b.log\" /S", "S LOG=[C:\\my logs\\a b.log]"},
      // The destination takes the rest of the line, blanks and switches too.
      {u"setup.exe /S /D=C:\\Program Files\\My Tool", "S D=[C:\\Program Files\\My Tool]"},
      {u"setup.exe /d=C:\\a /S  ", "D=[C:\\a /S]"},
      {u"setup.exe /D=C:\\Tool\u6f22\u5b57 ", "D=[C:\\Tool##]"},
      {u"setup.exe /D=..\\Apps", "D=[..\\Apps]"},
      // Flags may be repeated.
      {u"setup.exe /S /S /SHORTCUTS /shortcuts", "S SHORTCUTS"},
  };
  for (const auto& c : cases) EXPECT_EQ(Describe(c.line), c.read) << Narrow(c.line);
}

// The first fault is named; what follows it is still read, so that a silent
// run stays silent and still finds its log.
TEST(CommandLine, FaultsNameTheArgument) {
  const struct {
    const char16_t* line;
    const char* read;
  } cases[] = {
      {u"setup.exe /X /S", "S error unknown [/X]"},
      {u"setup.exe /SILENT", "error unknown [/SILENT]"},
      {u"setup.exe -S", "error unknown [-S]"},
      {u"setup.exe C:\\target", "error unknown [C:\\target]"},
      {u"setup.exe /", "error unknown [/]"},
      {u"setup.exe /S /OVERWRITE=sometimes /LOG=a.log", "S LOG=[a.log] error bad value [/OVERWRITE=sometimes]"},
      {u"setup.exe /OVERWRITE", "error bad value [/OVERWRITE]"},
      {u"setup.exe /OVERWRITE=", "error bad value [/OVERWRITE=]"},
      {u"setup.exe /LOG= /S", "S error bad value [/LOG=]"},
      {u"setup.exe /LOG", "error bad value [/LOG]"},
      {u"setup.exe /LOG=\"\"", "error bad value [/LOG=\"\"]"},
      {u"setup.exe /LOG=\"a b.log", "error bad value [/LOG=\"a b.log]"},
      {u"setup.exe /LOG=\"a\"b.log", "error bad value [/LOG=\"a\"b.log]"},
      {u"setup.exe /S=1", "error bad value [/S=1]"},
      {u"setup.exe /D=", "error bad value [/D=]"},
      {u"setup.exe /D=   ", "error bad value [/D=]"},
      {u"setup.exe /D=\"C:\\Program Files\\Tool\"", "error bad value [/D=\"C:\\Program Files\\Tool\"]"},
      {u"setup.exe /LOG=a.log /LOG=b.log", "LOG=[a.log] error repeated [/LOG=b.log]"},
      {u"setup.exe /OVERWRITE=never /OVERWRITE=always", "always error repeated [/OVERWRITE=always]"},
      {u"setup.exe /? /S", "S ? error help when silent [/?]"},
  };
  for (const auto& c : cases) EXPECT_EQ(Describe(c.line), c.read) << Narrow(c.line);
}

}  // namespace
}  // namespace zt
