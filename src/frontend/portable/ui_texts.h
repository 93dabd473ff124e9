// Texts of the progress window and the overwrite question that need no
// Windows. They come out in code page 932 in every build, so that the stub
// and the native tests see the same bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace zt {

// Room for the longest byte count with its commas and terminator.
constexpr size_t kSizeTextCapacity = 32;

// value as decimal digits with a comma between groups of three: 1234567
// gives "1,234,567", 0 gives "0".
void FormatThousands(uint64_t value, char (&text)[kSizeTextCapacity]);

// Calendar fields of a FILETIME count (100 ns ticks since 1601-01-01 UTC),
// with no shift to local time. weekday: 0 = Sunday.
struct CalendarTime {
  int year, month, day, weekday, hour, minute, second;
};
CalendarTime CalendarFromFileTime(uint64_t ticks);

// "2004年01月05日 月曜日、03:07:09" for the given ticks, cut to capacity.
// Every tick count has a date, so the line is never left empty.
void FormatDateLine(uint64_t ticks, char* text, size_t capacity);

// "ファイルをコピー中 (ordinal/count)", cut to capacity.
void FormatCopyTitle(uint32_t ordinal, uint32_t count, char* text, size_t capacity);

// The icon resource for a file extension (".txt", dot included, any case);
// the generic document for one not in the table and for none.
int IconForExtension(const char* extension);

}  // namespace zt
