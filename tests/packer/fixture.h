// Shared by the Linux and the Windows tests of the packer: one source tree
// that both create on disk and pack, the installer the Linux ztpack makes
// of it (checked in under golden/), and code page 932 cases that both
// platforms' converters must agree on.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace ztpack::fixture {

struct File {
  const char* name;  // UTF-8, '/' between folders
  const char* contents;
  size_t size;
  uint64_t last_write_time;  // FILETIME ticks, UTC
  bool read_only;            // made read-only on disk
  uint32_t attributes;       // what the package must hold
  const char* stored_name;   // code page 932 bytes in the package
};

#define ZT_TEXT(s) s, sizeof(s) - 1

// Written in UTF-8 with LF line ends; packed as code page 932 with CR LF.
constexpr char kSettings[] =
    "[Preference]\n"
    "DefaultDirectory=%Program Files%\\ZT Sample\n"
    "TitleFormat=ZT サンプルのインストール\n"
    "AutoOpenFile=docs\\readme.txt\n"
    "InfoFileName=ztsample.inf\n"
    "UninstallName=ZT Sample\n"
    "\n"
    "[ShortCut0]\n"
    "FileName=bin\\app.exe\n"
    "Title=ZT Sample\n"
    "CreatePath=ZT Sample\n";

constexpr char kAttributesFile[] =
    "# hidden, and system without archive\n"
    "docs/hidden.txt  HA\n"
    "*.sys            S\n";

constexpr char kStub[] = "MZ ztpack test stub, not a program\r\n";

// Times: a sub-second one, one before 1980, one past 2038.
constexpr uint64_t kTime2001 = 0x01C08D967E2D6CA2;  // 2001-02-03T04:05:06.789085Z
constexpr uint64_t kTime1975 = 0x01A3C862B45B5700;  // 1975-06-07T08:09:10Z
constexpr uint64_t kTime2040 = 0x01ECC152D8D93207;  // 2040-07-08T09:10:11.1234567Z

constexpr File kFiles[] = {
    {"ZTInstaller.cfg", ZT_TEXT(kSettings), kTime2001, false, 0x20, "ZTInstaller.cfg"},
    {"bin/app.exe", ZT_TEXT("MZ\x90\x00\x03\x00\x00\x00 app"), kTime2001, false, 0x20, "bin\\app.exe"},
    {"docs/readme.txt", ZT_TEXT("Read me.\r\n"), kTime1975, true, 0x21, "docs\\readme.txt"},
    {"docs/hidden.txt", ZT_TEXT("hidden\n"), kTime2040, false, 0x22, "docs\\hidden.txt"},
    {"drivers/zt.sys", ZT_TEXT("sys"), kTime2001, false, 0x04, "drivers\\zt.sys"},
    {"empty.dat", ZT_TEXT(""), kTime2001, false, 0x20, "empty.dat"},
    {".dotfile", ZT_TEXT("Wine calls it hidden; the packer does not"), kTime2001, false, 0x20, ".dotfile"},
    {"Zebra.TXT", ZT_TEXT("upper case sorts before lower"), kTime2001, false, 0x20, "Zebra.TXT"},
    // 表 ends in 0x5C, the path separator's byte; ～ ① ⅰ Ⅰ are where
    // converters disagree unless checked both ways.
    {"資料/表.txt", ZT_TEXT("表"), kTime2001, false, 0x20, "\x8E\x91\x97\xBF\\\x95\x5C.txt"},
    {"記号/～①ⅰⅠ.txt", ZT_TEXT("marks"), kTime2040, false, 0x20, "\x8B\x4C\x8D\x86\\\x81\x60\x87\x40\xFA\x40\x87\x54.txt"},
};

// Entries in package order (settings first, then byte order of the names).
constexpr int kPackageOrder[] = {0, 6, 7, 1, 3, 2, 4, 5, 9, 8};

// Code page 932 cases: the UTF-8 name and its bytes, or nullptr where the
// packer must refuse it (no form that reads back as the same character).
struct Cp932Case {
  const char* utf8;
  const char* cp932;
};

constexpr Cp932Case kCp932Cases[] = {
    {"readme.txt", "readme.txt"},
    {"表", "\x95\x5C"},
    {"ｱｲｳ", "\xB1\xB2\xB3"},       // half-width katakana
    {"～", "\x81\x60"},            // U+FF5E
    {"〜", nullptr},               // U+301C, mapped one way only
    {"¥", nullptr},                // U+00A5 would become the separator 0x5C
    {"‾", nullptr},                // U+203E would become '~'
    {"−", nullptr},                // U+2212
    {"－", "\x81\x7C"},            // U+FF0D
    {"―", "\x81\x5C"},             // U+2015
    {"—", nullptr},                // U+2014
    {"①", "\x87\x40"},
    {"Ⅰ", "\x87\x54"},             // NEC row 13, not the IBM duplicate
    {"ⅰ", "\xFA\x40"},
    {"￢", "\x81\xCA"},
    {"¬", nullptr},
    {"髙", "\xFB\xFC"},
    {"é", nullptr},
    {"😀", nullptr},
};

// Pairs the installer's case-insensitive comparison treats as equal.
constexpr const char* kCaseFoldPairs[][2] = {
    {"README.TXT", "readme.txt"}, {"ＡＢＣ", "ａｂｃ"}, {"ΑΩ", "αω"}, {"ЖЁ", "жё"}, {"Ⅹ", "ⅹ"},
};

#undef ZT_TEXT

}  // namespace ztpack::fixture
