/*
 * Builds the progress window's texts as code page 932 bytes in caller buffers. TextWriter appends
 * pieces and numbers to a fixed buffer, cutting what does not fit, and FormatDateLine and
 * FormatCopyTitle drive it. FormatDateLine first turns a tick count into calendar fields through
 * CalendarFromFileTime. FormatThousands fills its own fixed array, and IconForExtension maps an
 * extension to an icon resource by a case-insensitive table scan.
 */
#include "frontend/portable/ui_texts.h"

#include "res/resource_ids.h"

namespace zt {

namespace {

// Code page 932 bytes, spelled out: the stub translates narrow literals to
// code page 932 but the native tree keeps them in UTF-8.
constexpr char kYear[] = "\x94\x4E";    // 年
constexpr char kMonth[] = "\x8C\x8E";   // 月
constexpr char kDay[] = "\x93\xFA";     // 日
constexpr char kComma[] = "\x81\x41";   // 、
constexpr char kWeekdays[7][7] = {
    "\x93\xFA\x97\x6A\x93\xFA",  // 日曜日
    "\x8C\x8E\x97\x6A\x93\xFA",  // 月曜日
    "\x89\xCE\x97\x6A\x93\xFA",  // 火曜日
    "\x90\x85\x97\x6A\x93\xFA",  // 水曜日
    "\x96\xD8\x97\x6A\x93\xFA",  // 木曜日
    "\x8B\xE0\x97\x6A\x93\xFA",  // 金曜日
    "\x93\x79\x97\x6A\x93\xFA",  // 土曜日
};
constexpr char kCopying[] = "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x83\x52\x83\x73\x81\x5B\x92\x86";  // ファイルをコピー中

// Appends to a fixed buffer and cuts what does not fit; always terminated.
class TextWriter {
 public:
  // A zero capacity leaves the buffer untouched, and every Put then returns at once.
  TextWriter(char* text, size_t capacity) : text_(text), capacity_(capacity) {
    if (capacity_ != 0) text_[0] = '\0';
  }

  void Append(const char* piece) {
    while (*piece) Put(*piece++);
  }

  // At least min_digits digits, zeros in front.
  void AppendNumber(uint64_t value, int min_digits = 1) {
    // Twenty places hold the largest uint64_t. Digits come out lowest first and are put back in
    // reverse after the padding, so a month of 1 with min_digits 2 gives "01".
    char digits[20];
    int count = 0;
    do {
      digits[count++] = char('0' + value % 10);
      value /= 10;
    } while (value != 0);
    for (int i = count; i < min_digits; ++i) Put('0');
    while (count > 0) Put(digits[--count]);
  }

 private:
  void Put(char c) {
    // One byte always stays free for the terminator: with capacity 4 at most 3 characters are
    // kept, and the rest of the text is dropped.
    if (length_ + 1 >= capacity_) return;
    text_[length_++] = c;
    text_[length_] = '\0';
  }

  char* text_;
  size_t capacity_;
  size_t length_ = 0;
};

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool EqualsIgnoringAsciiCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    if (LowerAscii(*a) != LowerAscii(*b)) return false;
  }
  // Equal only when both strings end together, so ".htm" does not match ".html".
  return *a == *b;
}

}  // namespace

void FormatThousands(uint64_t value, char (&text)[kSizeTextCapacity]) {
  char reversed[kSizeTextCapacity];
  int length = 0;
  for (int i = 0;; ++i) {
    // Every fourth slot of the reversed text is a comma. For 1234567 the digits go 7, 6, 5, then a
    // comma, then 4, 3, 2, a comma, then 1, and the reversal gives "1,234,567". The loop breaks
    // only after a digit, so a comma never leads, and 0 gives "0".
    if (i % 4 == 3) {
      reversed[length++] = ',';
      continue;
    }
    reversed[length++] = char('0' + value % 10);
    value /= 10;
    if (value == 0) break;
  }
  for (int i = 0; i < length; ++i) text[i] = reversed[length - 1 - i];
  text[length] = '\0';
}

// Days are counted in the proleptic Gregorian calendar from 0000-03-01, so
// that a leap day falls at the end of a year (H. Hinnant's civil_from_days).
// Past the day count everything fits 32 bits: 2^64 ticks are 21.4 million
// days.
CalendarTime CalendarFromFileTime(uint64_t ticks) {
  constexpr uint64_t kTicksPerSecond = 10000000;
  constexpr uint64_t kSecondsPerDay = 86400;
  constexpr uint32_t kDaysFrom0000To1601 = 584694;  // 0000-03-01 to 1601-01-01
  const uint64_t seconds = ticks / kTicksPerSecond;
  const uint32_t days = uint32_t(seconds / kSecondsPerDay);
  const uint32_t seconds_of_day = uint32_t(seconds - uint64_t(days) * kSecondsPerDay);

  CalendarTime time;
  time.weekday = int((days + 1) % 7);  // 1601-01-01 was a Monday
  time.hour = int(seconds_of_day / 3600);
  time.minute = int(seconds_of_day / 60 % 60);
  time.second = int(seconds_of_day % 60);

  // Worked from tick 0: days 0, z 584694, era 4, day_of_era 306, year_of_era 0, day_of_year 306
  // and month_from_march 10. That gives day 1, month 1 and year 0 + 1600 + 1 = 1601.
  const uint32_t z = days + kDaysFrom0000To1601;
  const uint32_t era = z / 146097;
  const uint32_t day_of_era = z - era * 146097;
  const uint32_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const uint32_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const uint32_t month_from_march = (5 * day_of_year + 2) / 153;
  time.day = int(day_of_year - (153 * month_from_march + 2) / 5 + 1);
  // Months count from March, so values 10 and 11 are January and February; these belong to the
  // following year, hence the year added below.
  time.month = int(month_from_march < 10 ? month_from_march + 3 : month_from_march - 9);
  time.year = int(year_of_era + era * 400 + (time.month <= 2 ? 1 : 0));
  return time;
}

void FormatDateLine(uint64_t ticks, char* text, size_t capacity) {
  const CalendarTime time = CalendarFromFileTime(ticks);
  TextWriter out(text, capacity);
  out.AppendNumber(uint64_t(time.year), 4);
  out.Append(kYear);
  out.AppendNumber(uint64_t(time.month), 2);
  out.Append(kMonth);
  out.AppendNumber(uint64_t(time.day), 2);
  out.Append(kDay);
  out.Append(" ");
  // weekday is 0 to 6 from the % 7 above, so the index stays inside the table.
  out.Append(kWeekdays[time.weekday]);
  out.Append(kComma);
  out.AppendNumber(uint64_t(time.hour), 2);
  out.Append(":");
  out.AppendNumber(uint64_t(time.minute), 2);
  out.Append(":");
  out.AppendNumber(uint64_t(time.second), 2);
}

void FormatCopyTitle(uint32_t ordinal, uint32_t count, char* text, size_t capacity) {
  TextWriter out(text, capacity);
  out.Append(kCopying);
  out.Append(" (");
  out.AppendNumber(ordinal);
  out.Append("/");
  out.AppendNumber(count);
  out.Append(")");
}

int IconForExtension(const char* extension) {
  static const struct {
    const char* extension;
    int icon;
  } kIcons[] = {
      {".bat", IDI_BATCH},  {".bmp", IDI_PICTURE},  {".chm", IDI_COMPILED_HELP}, {".dll", IDI_LIBRARY},
      {".exe", IDI_PROGRAM}, {".hlp", IDI_HELP_BOOK}, {".htm", IDI_WEB_PAGE},     {".html", IDI_WEB_PAGE},
      {".ini", IDI_SETTINGS}, {".txt", IDI_TEXT},     {".png", IDI_PICTURE},      {".jpg", IDI_PICTURE},
      {".jpeg", IDI_PICTURE}, {".gif", IDI_PICTURE},
  };
  // Linear scan in which the first match wins; an empty extension or one not listed falls through
  // to the generic document icon.
  for (const auto& row : kIcons) {
    if (EqualsIgnoringAsciiCase(extension, row.extension)) return row.icon;
  }
  return IDI_DOCUMENT;
}

}  // namespace zt
