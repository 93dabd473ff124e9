// Conversions and name rules the packer applies before anything is written.
#include <gtest/gtest.h>

#include "fixture.h"
#include "ztpack/attributes_file.h"
#include "ztpack/filetime.h"
#include "ztpack/names.h"
#include "ztpack/platform.h"
#include "ztpack/text.h"

namespace ztpack {
namespace {

// Decodes UTF-8 to UTF-32 for the calls below. Malformed input records a failure naming it but
// does not stop the test.
std::u32string U32(const std::string& utf8) {
  std::u32string text;
  EXPECT_TRUE(DecodeUtf8(utf8, &text)) << utf8;
  return text;
}

// UTF-8 to code page 932 bytes through U32. nullptr means the caller does not ask which character
// was refused.
std::string Cp932(const std::string& utf8) {
  std::string bytes;
  EXPECT_TRUE(ToCp932(U32(utf8), &bytes, nullptr)) << utf8;
  return bytes;
}

// For each fixture case, text without a code page 932 form must be refused. All other text must
// give exactly the expected bytes and decode back to the same UTF-8, so a mapping that does not
// survive the round trip fails.
TEST(Cp932, EncodesOnlyWhatReadsBackUnchanged) {
  for (const fixture::Cp932Case& c : fixture::kCp932Cases) {
    std::string bytes;
    // Set to 0 so the failure message never prints an indeterminate character.
    char32_t bad = 0;
    const bool ok = ToCp932(U32(c.utf8), &bytes, &bad);
    if (!c.cp932) {
      // Shows the bytes written before the refusal, escaped, to see how far the conversion got.
      EXPECT_FALSE(ok) << c.utf8 << " became " << Cp932ToDisplay(bytes);
      continue;
    }
    ASSERT_TRUE(ok) << c.utf8 << ": refused " << DescribeCharacter(bad);
    EXPECT_EQ(bytes, c.cp932) << c.utf8;
    std::u32string back;
    ASSERT_TRUE(FromCp932(bytes, &back));
    EXPECT_EQ(EncodeUtf8(back), c.utf8);
  }
}

TEST(Cp932, RejectsBrokenSequencesAndShowsThemEscaped) {
  std::u32string text;
  EXPECT_FALSE(FromCp932("\x95", &text));        // lead byte at the end
  EXPECT_FALSE(FromCp932("\x95\x7F", &text));    // 0x7F is no trail byte
  EXPECT_FALSE(FromCp932("a\xFD", &text));       // unassigned single byte
  // Bytes that are not valid, and control bytes such as the tab, are shown as \xNN. A valid
  // two-byte pair between them is shown as its character.
  EXPECT_EQ(Cp932ToDisplay("a\xFD\x95\x5C\tb"), "a\\xFD表\\x09b");
}

// Each of these sequences must be refused by a strict decoder; each is printed escaped on failure.
TEST(Utf8, RejectsMalformedInput) {
  const char* bad[] = {"\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE3\x81", "\x80", "\xFF"};
  std::u32string text;
  for (const char* b : bad) EXPECT_FALSE(DecodeUtf8(b, &text)) << Cp932ToDisplay(b);
  // A four-byte sequence decodes to one char32_t, so characters beyond the 16-bit range are never
  // split into surrogate pairs.
  EXPECT_TRUE(DecodeUtf8("\xF0\x9F\x98\x80", &text));
  EXPECT_EQ(text, U"\U0001F600");
}

TEST(FoldCase, CoversTheCasePairsOfCodePage932) {
  for (const auto& pair : fixture::kCaseFoldPairs) {
    EXPECT_EQ(FoldCase(U32(pair[0])), FoldCase(U32(pair[1]))) << pair[0];
  }
  EXPECT_NE(FoldCase(U32("ｱ")), FoldCase(U32("ア")));  // width is not case
  // '@' and '[' sit just outside 'A'..'Z', and '`' and '{' just outside 'a'..'z'. Each pair is
  // 0x20 apart, the case offset, so a fold over too wide a range would wrongly make them equal.
  EXPECT_NE(FoldCase(U32("@[")), FoldCase(U32("`{")));  // neighbours of the letters
}

// A FILETIME counts 100-ns ticks from 1601-01-01 UTC, so 0 formats as 1601. The 999999999 ns are
// dropped in formatting, since only whole seconds are shown. 2100 is divisible by 100 but not by
// 400, so it has no Feb 29.
TEST(FileTime, ConvertsAndFormatsInUtc) {
  EXPECT_EQ(FormatFileTime(0), "1601-01-01T00:00:00Z");
  EXPECT_EQ(FormatFileTime(FileTimeFromUnix(0, 0)), "1970-01-01T00:00:00Z");
  EXPECT_EQ(FormatFileTime(FileTimeFromUnix(951827696, 999999999)), "2000-02-29T12:34:56Z");
  EXPECT_EQ(FormatFileTime(FileTimeFromUnix(4107542400, 0)), "2100-03-01T00:00:00Z");  // 2100 has no Feb 29
  EXPECT_EQ(FormatFileTime(fixture::kTime2040), "2040-07-08T09:10:11Z");
  EXPECT_EQ(FormatFileTime(FileTimeFromUnix(-1, 0)), "1969-12-31T23:59:59Z");
  // -20000000000 s lies before 1601, which is 11644473600 s before the Unix epoch, so the result
  // is 0.
  EXPECT_EQ(FileTimeFromUnix(-20000000000, 0), 0u);  // before 1601

  int64_t seconds;
  uint32_t nanoseconds;
  // 123456700 ns is 1234567 whole ticks, so a time before 1970 comes back exactly, with no
  // rounding of the fraction.
  UnixFromFileTime(FileTimeFromUnix(-86400, 123456700), &seconds, &nanoseconds);
  EXPECT_EQ(seconds, -86400);
  EXPECT_EQ(nanoseconds, 123456700u);
}

// reason is a piece of the refusal message. Both '\' and '/' separate folders. 'lpt1.txt' is still
// a device name despite its extension, while 'com10' is not one, since device numbers run only
// from 1 to 9.
TEST(EntryNames, RefuseWhatWindowsCannotCreateOrWouldLeaveTheFolder) {
  const struct {
    const char* name;
    const char* reason;  // nullptr: accepted
  } cases[] = {
      {"bin\\app.exe", nullptr},
      {"docs/sub/a b.txt", nullptr},
      {"資料\\表.txt", nullptr},
      {"..\\evil.txt", "'..'"},
      {"a\\..\\..\\evil.txt", "'..'"},
      {"a/./b", "dots"},
      {"\\absolute.txt", "absolute"},
      {"/absolute.txt", "absolute"},
      {"C:\\x.txt", "drive"},
      {"C:x.txt", "drive"},
      {"a\\\\b", "empty"},
      {"", "empty"},
      {"ab:c", "':'"},
      {"what?", "?"},
      {"tab\there", "control"},
      {"ends.", "dot"},
      {"ends ", "blank"},
      {"CON", "device"},
      {"lpt1.txt", "device"},
      {"com10", nullptr},
  };
  for (const auto& c : cases) {
    std::vector<std::string> parts;
    std::string reason;
    // Names are converted to code page 932 first because SplitStoredName takes the stored bytes.
    const bool ok = SplitStoredName(Cp932(c.name), &parts, &reason);
    if (!c.reason) {
      EXPECT_TRUE(ok) << c.name << ": " << reason;
    } else {
      EXPECT_FALSE(ok) << c.name;
      EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
    }
  }
  std::vector<std::string> parts;
  std::string reason;
  // Mixed separators in one name split into four parts, in order.
  ASSERT_TRUE(SplitStoredName(Cp932("a\\b/資料\\表.txt"), &parts, &reason));
  EXPECT_EQ(parts, (std::vector<std::string>{"a", "b", "資料", "表.txt"}));
}

// The table pins these rules. A pattern with no '/' matches at any depth, and a leading '/'
// anchors it at the top. A trailing '/' matches folders only. Matching a folder matches everything
// below it. Letter case counts here, unlike in FoldCase.
TEST(AttributePatterns, MatchLikeTheirDocumentationSays) {
  const struct {
    const char* pattern;
    const char* path;
    bool matches;
  } cases[] = {
      {"*.sys", "zt.sys", true},
      {"*.sys", "drivers/deep/zt.sys", true},  // no folder part: any depth
      {"*.sys", "zt.sys.bak", false},
      {"/*.sys", "drivers/zt.sys", false},  // anchored at the top
      {"drivers/*.sys", "drivers/zt.sys", true},
      {"drivers/*.sys", "x/drivers/zt.sys", false},
      {"docs/*", "docs/sub/a.txt", true},  // docs/sub is a folder it matches
      {"docs/", "docs/a.txt", true},
      {"docs/", "docs", false},  // a trailing '/' only matches folders
      {"docs", "docs/a.txt", true},
      {"**/a.txt", "a.txt", true},
      {"x/**/a.txt", "x/1/2/a.txt", true},
      {"file?.txt", "file1.txt", true},
      {"file?.txt", "file10.txt", false},
      {"?.txt", "表.txt", true},  // one character, not one byte
      {"[ab].txt", "b.txt", true},
      {"[!ab].txt", "b.txt", false},
      {"[a-c]x", "bx", true},
      {"README", "readme", false},  // letter case counts
      {"docs\\a.txt", "docs/a.txt", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchPattern(U32(c.pattern), U32(c.path)), c.matches) << c.pattern << " on " << c.path;
  }
}

TEST(AttributeRules, LastMatchingLineWinsAndUnusedLinesAreKnown) {
  AttributeRules rules = AttributeRules::Parse(
      "# comment\n\n*.txt  A\nsecret dir/*.txt   rh\nnever/*   S\nsecret dir/open.txt -\n", "attrs");
  uint32_t attributes = 0;
  ASSERT_TRUE(rules.Find(U"a.txt", &attributes));
  // 'a.txt' matches only the '*.txt A' line.
  EXPECT_EQ(attributes, kArchive);
  ASSERT_TRUE(rules.Find(U"secret dir/x.txt", &attributes));
  EXPECT_EQ(attributes, kReadOnly | kHidden);
  ASSERT_TRUE(rules.Find(U"secret dir/open.txt", &attributes));
  // The '-' line matches last, so Find succeeds with no attributes at all. That is not the same as
  // the false that no match gives.
  EXPECT_EQ(attributes, 0u);
  EXPECT_FALSE(rules.Find(U"a.bin", &attributes));
  ASSERT_EQ(rules.Unused().size(), 1u);
  EXPECT_EQ(rules.Unused()[0]->line, 5);

  const struct {
    const char* text;
    const char* message;
  } errors[] = {
      {"a.txt RX\n", "attrs:1: unknown attribute letter 'X'"},
      {"\n\nlonely\n", "attrs:3: expected a pattern"},
      {"\xFF H\n", "attrs:1: not valid UTF-8"},
  };
  // Each bad text must throw a Failure whose message starts with the name given to Parse and the
  // line, counted as above.
  for (const auto& e : errors) {
    try {
      AttributeRules::Parse(e.text, "attrs");
      // Reached only if Parse returned instead of throwing.
      ADD_FAILURE() << e.text;
    } catch (const Failure& failure) {
      EXPECT_NE(std::string(failure.what()).find(e.message), std::string::npos) << failure.what();
    }
  }
}

}  // namespace
}  // namespace ztpack
