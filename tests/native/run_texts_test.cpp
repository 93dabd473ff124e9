// The extraction run's portable rules: where an entry is written, and
// the texts of the progress window and the overwrite question.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "extract/portable/entry_path.h"
#include "frontend/portable/ui_texts.h"
#include "res/resource_ids.h"

#ifndef _WIN32
#include <iconv.h>
#endif

namespace zt {
namespace {

// The expected texts are written in UTF-8 here; the code under test gives
// code page 932, which the Windows tree's literals already are.
std::string Cp932(const std::string& utf8) {
#ifdef _WIN32
  return utf8;
#else
  // The converter is opened for every call; iconv_t(-1) means the host has no CP932 table, which
  // fails the test rather than silently comparing unconverted text.
  iconv_t converter = iconv_open("CP932", "UTF-8");
  EXPECT_NE(converter, iconv_t(-1));
  // Each character here takes one to three bytes in UTF-8 and one or two in CP932 (a kana is three
  // and two), so twice the input plus one always leaves room.
  std::string out(utf8.size() * 2 + 1, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t in_left = utf8.size();
  char* out_at = out.data();
  size_t out_left = out.size();
  // iconv moves in and out_at forward and lowers both counts as it goes; size_t(-1) means a
  // character with no CP932 form, reported together with the text.
  EXPECT_NE(iconv(converter, &in, &in_left, &out_at, &out_left), size_t(-1)) << utf8;
  iconv_close(converter);
  // out_left is the part of the buffer iconv did not use, so cutting it off keeps exactly the
  // converted bytes.
  out.resize(out.size() - out_left);
  return out;
#endif
}


TEST(FormatThousands, GroupsOfThreeFromTheRight) {
  const struct {
    uint64_t value;
    const char* expected;
  } cases[] = {
      {0, "0"},
      {7, "7"},
      {999, "999"},
      {1000, "1,000"},
      {999999, "999,999"},
      {1234567, "1,234,567"},
      {1000000000, "1,000,000,000"},
      {UINT64_MAX, "18,446,744,073,709,551,615"},
  };
  for (const auto& c : cases) {
    // The UINT64_MAX case is 20 digits and 6 commas, 26 characters, so it checks that
    // kSizeTextCapacity holds the longest value and its terminator.
    char text[kSizeTextCapacity];
    FormatThousands(c.value, text);
    EXPECT_STREQ(text, c.expected) << c.value;
  }
}

TEST(CalendarFromFileTime, MatchesTheGregorianCalendarInUtc) {
  const struct {
    uint64_t ticks;
    // Ticks count 100-nanosecond units from 1601-01-01 UTC, and weekday 0 is Sunday:
    // 116444736000000000 ticks are 11644473600 seconds, 134774 days, landing on Thursday
    // 1970-01-01, weekday 4.
    CalendarTime expected;  // year, month, day, weekday, hour, minute, second
  } cases[] = {
      {0, {1601, 1, 1, 1, 0, 0, 0}},
      {127177456290000000, {2004, 1, 5, 1, 3, 7, 9}},
      {127177456299999999, {2004, 1, 5, 1, 3, 7, 9}},  // fractions of a second are dropped
      {125963423990000000, {2000, 2, 29, 2, 23, 59, 59}},
      {94405824000000000, {1900, 3, 1, 4, 0, 0, 0}},  // 1900 had no 29 February
      {116444736000000000, {1970, 1, 1, 4, 0, 0, 0}},
      {2650467743990000000, {9999, 12, 31, 5, 23, 59, 59}},
      {0x7FFFFFFFFFFFFFFF, {30828, 9, 14, 4, 2, 48, 5}},
      {UINT64_MAX, {60056, 5, 28, 0, 5, 36, 10}},
  };
  // Each field is compared on its own, so a failure names the field and the ticks that produced
  // it.
  for (const auto& c : cases) {
    const CalendarTime t = CalendarFromFileTime(c.ticks);
    const CalendarTime& e = c.expected;
    EXPECT_EQ(t.year, e.year) << c.ticks;
    EXPECT_EQ(t.month, e.month) << c.ticks;
    EXPECT_EQ(t.day, e.day) << c.ticks;
    EXPECT_EQ(t.weekday, e.weekday) << c.ticks;
    EXPECT_EQ(t.hour, e.hour) << c.ticks;
    EXPECT_EQ(t.minute, e.minute) << c.ticks;
    EXPECT_EQ(t.second, e.second) << c.ticks;
  }
}

TEST(FormatDateLine, JapaneseDateWithWeekday) {
  char text[64];
  FormatDateLine(127177456290000000, text, sizeof text);
  EXPECT_EQ(text, Cp932("2004年01月05日 月曜日、03:07:09"));
  FormatDateLine(0, text, sizeof text);
  EXPECT_EQ(text, Cp932("1601年01月01日 月曜日、00:00:00"));
  // Times the platform's own conversion refuses still get a date.
  FormatDateLine(UINT64_MAX, text, sizeof text);
  // The year is written with five digits as it stands, neither padded nor cut to four.
  EXPECT_EQ(text, Cp932("60056年05月28日 日曜日、05:36:10"));
  const char* weekdays[] = {"日", "月", "火", "水", "木", "金", "土"};
  for (int weekday = 0; weekday < 7; ++weekday) {  // 2004-01-04 was a Sunday
    const int day = 4 + weekday;
    // 864000000000 is one day in ticks (86400 seconds times 10^7); day minus 5 moves from the 5
    // January base, so weekday 0 gives day 4, one day earlier, written "04日 日曜日".
    FormatDateLine(127177456290000000 + (day - 5) * 864000000000ll, text, sizeof text);
    EXPECT_EQ(text, Cp932("2004年01月" + std::string(day < 10 ? "0" : "") + std::to_string(day) + "日 " +
                          weekdays[weekday] + "曜日、03:07:09"));
  }
}

TEST(FormatCopyTitle, CountsAndStaysInItsBuffer) {
  char text[64];
  FormatCopyTitle(3, 12, text, sizeof text);
  EXPECT_EQ(text, Cp932("ファイルをコピー中 (3/12)"));
  // Both counts at the 32-bit maximum, ten digits each, still fit in 64 bytes.
  FormatCopyTitle(4294967295u, 4294967295u, text, sizeof text);
  EXPECT_EQ(text, Cp932("ファイルをコピー中 (4294967295/4294967295)"));
  char small[8] = "xxxxxxx";
  // Only 5 of the 8 bytes are offered; the expected text is the first two double-byte characters
  // (4 bytes) and a terminator, and the 'x' left at small[5] shows nothing was written past the
  // size given.
  FormatCopyTitle(1, 2, small, 5);
  EXPECT_EQ(std::string(small), Cp932("ファイルをコピー中").substr(0, 4));
  EXPECT_EQ(small[5], 'x');
}

TEST(IconForExtension, TableIgnoresCaseAndFallsBackToTheDocument) {
  const struct {
    const char* extension;
    int icon;
  } cases[] = {
      {".bat", IDI_BATCH},   {".BMP", IDI_PICTURE},     {".chm", IDI_COMPILED_HELP}, {".Dll", IDI_LIBRARY},
      {".exe", IDI_PROGRAM}, {".hlp", IDI_HELP_BOOK},   {".htm", IDI_WEB_PAGE},      {".HTML", IDI_WEB_PAGE},
      {".ini", IDI_SETTINGS}, {".txt", IDI_TEXT},       {".png", IDI_PICTURE},       {".JPG", IDI_PICTURE},
      {".jpeg", IDI_PICTURE}, {".gif", IDI_PICTURE},    {"", IDI_DOCUMENT},          {".xyz", IDI_DOCUMENT},
      {".tx", IDI_DOCUMENT},  {".txtx", IDI_DOCUMENT},  {"txt", IDI_DOCUMENT},       {".", IDI_DOCUMENT},
  };
  // Matching ignores letter case but needs the leading dot and the whole extension: ".tx",
  // ".txtx", "txt", "." and "" all fall back to IDI_DOCUMENT.
  for (const auto& c : cases) EXPECT_EQ(IconForExtension(c.extension), c.icon) << c.extension;
}

TEST(JoinTargetPath, OneSeparatorAndNoMoreThanMaxPath) {
  char target[4096];
  const struct {
    const char* folder;
    const char* name;
    const char* expected;  // null: refused
  } cases[] = {
      {"C:\\dest", "a.txt", "C:\\dest\\a.txt"},
      {"C:\\dest\\", "sub\\a.txt", "C:\\dest\\sub\\a.txt"},
      {"C:\\", "a.txt", "C:\\a.txt"},
      {"C:\\\x83\x5C", "a.txt", "C:\\\x83\x5C\\a.txt"},  // the folder ends with ソ, not with '\'
      {"", "a.txt", nullptr},
      {"C:\\dest", "..\\a.txt", nullptr},
      {"C:\\dest", "C:\\a.txt", nullptr},
  };
  for (const auto& c : cases) {
    // target starts as "old" so each refusal is seen to leave it empty rather than untouched.
    strcpy(target, "old");
    // The lead-byte test lets the join see that in "\x83\x5C" the 0x5C is the second half of a
    // double-byte character, so a separator is still added; names with "..", or with a drive of
    // their own, are refused.
    const bool joined = JoinTargetPath(c.folder, c.name, IsCp932LeadByte, target, sizeof target);
    EXPECT_EQ(joined, c.expected != nullptr) << c.name;
    EXPECT_STREQ(target, c.expected ? c.expected : "") << c.name;
  }

  // "C:\" and a name: 259 bytes fit with the terminator, 260 do not.
  const std::string fits(kMaxTargetPath - 1 - 3, 'n');
  EXPECT_TRUE(JoinTargetPath("C:\\", fits.c_str(), IsCp932LeadByte, target, sizeof target));
  EXPECT_EQ(strlen(target), kMaxTargetPath - 1);
  // One more byte makes kMaxTargetPath bytes with no room for the terminator, so the join is
  // refused and target cleared.
  EXPECT_FALSE(JoinTargetPath("C:\\", (fits + "n").c_str(), IsCp932LeadByte, target, sizeof target));
  EXPECT_STREQ(target, "");
  // "C:\a.txt" is 8 bytes plus a terminator, 9, so a buffer of 8 refuses it even though the path
  // is far under the limit.
  EXPECT_FALSE(JoinTargetPath("C:\\", "a.txt", IsCp932LeadByte, target, 8));  // nor the buffer
}

}  // namespace
}  // namespace zt
