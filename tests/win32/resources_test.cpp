// The dialogs and icons as they are stored in the installer stub.
#include <windows.h>
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "res/resource_ids.h"

namespace zt {
namespace {

// Every lookup asks for the Japanese-language version, so a resource stored only in another
// language is not found.
constexpr WORD kJapanese = MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT);

class StubResources : public ::testing::Test {
 protected:
  void SetUp() override {
    // Loaded as a data file so the stub's resources can be read without running it.
    module_ = LoadLibraryExA(ZT_STUB_PATH, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module_, nullptr) << ZT_STUB_PATH;
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }

  // The resource's bytes in the Japanese language, or none.
  const BYTE* Find(LPCSTR type, int id, DWORD* size = nullptr) {
    // Returns null when the resource is missing. The bytes stay readable while module_ is loaded,
    // which is until TearDown.
    HRSRC found = FindResourceExA(module_, type, MAKEINTRESOURCEA(id), kJapanese);
    if (!found) return nullptr;
    if (size) *size = SizeofResource(module_, found);
    return static_cast<const BYTE*>(LockResource(LoadResource(module_, found)));
  }

  HMODULE module_ = nullptr;
};

// Reads a DLGTEMPLATE and its items; texts come out in code page 932.
class TemplateReader {
 public:
  // Reads fields through memcpy, so unaligned positions are fine. start_ is kept so AlignDword can
  // count from the template's start.
  explicit TemplateReader(const BYTE* start) : start_(start), at_(start) {}
  WORD Word() {
    WORD value;
    memcpy(&value, at_, 2);
    at_ += 2;
    return value;
  }
  DWORD Dword() { return Word() | DWORD(Word()) << 16; }
  short Short() { return short(Word()); }
  // A string, or "#n" for an ordinal.
  std::string SzOrOrd() {
    // A leading 0xFFFF marks an ordinal held in the next word, so FFFF 0080 reads as "#128".
    // Otherwise the word is put back and a NUL-terminated string follows.
    if (Word() == 0xFFFF) return "#" + std::to_string(Word());
    at_ -= 2;
    return Sz();
  }
  std::string Sz() {
    std::wstring text;
    // Collects UTF-16 units up to the terminating zero, then converts them with code page 932 so
    // they compare with the narrow literals in this file.
    for (WORD c; (c = Word()) != 0;) text += wchar_t(c);
    char bytes[1024] = {};
    WideCharToMultiByte(932, 0, text.c_str(), -1, bytes, sizeof bytes, nullptr, nullptr);
    return bytes;
  }
  void AlignDword() {
    while ((at_ - start_) % 4) ++at_;
  }

 private:
  const BYTE* start_;
  const BYTE* at_;
};

struct Control {
  int id;
  std::string class_name;  // "#128" is Button and "#130" Static, as stored
  std::string text;
  DWORD style;
  short x, y, cx, cy;
};

struct Dialog {
  DWORD style;
  short x, y, cx, cy;
  std::string title;
  int point_size;
  std::string font;
  std::vector<Control> controls;
};

// Reads the font point size and face name unconditionally, as a template with DS_SETFONT stores
// them; every expected dialog has that style.
Dialog ReadDialog(const BYTE* data) {
  TemplateReader in(data);
  Dialog dialog;
  dialog.style = in.Dword();
  in.Dword();  // extended style
  // The item count from the header decides how many controls the loop below reads.
  const int count = in.Word();
  dialog.x = in.Short();
  dialog.y = in.Short();
  dialog.cx = in.Short();
  dialog.cy = in.Short();
  in.SzOrOrd();  // menu
  in.SzOrOrd();  // class
  dialog.title = in.Sz();
  dialog.point_size = in.Word();
  dialog.font = in.Sz();
  for (int i = 0; i < count; ++i) {
    in.AlignDword();
    Control c;
    c.style = in.Dword();
    in.Dword();
    c.x = in.Short();
    c.y = in.Short();
    c.cx = in.Short();
    c.cy = in.Short();
    // Read as signed so the -1 of unnamed statics compares as -1 rather than 65535.
    c.id = short(in.Word());
    c.class_name = in.SzOrOrd();
    c.text = in.SzOrOrd();
    in.Word();  // creation data
    dialog.controls.push_back(c);
  }
  return dialog;
}

constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
constexpr DWORD kLabel = WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT;
constexpr DWORD kRadio = WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON;
constexpr DWORD kIcon = WS_CHILD | WS_VISIBLE | SS_ICON;
constexpr DWORD kBar = WS_CHILD | WS_VISIBLE | WS_BORDER | 0x01;  // PBS_SMOOTH
// Ordinals as SzOrOrd returns them. Classes stored by name, such as "msctls_progress32", are
// compared by name instead.
const char kButton[] = "#128";
const char kStatic[] = "#130";

void ExpectDialog(const Dialog& actual, const Dialog& expected) {
  EXPECT_EQ(actual.style, expected.style);
  // Checked apart from the equality above: no dialog may be created visible.
  EXPECT_EQ(actual.style & WS_VISIBLE, 0u);
  EXPECT_EQ(actual.x, expected.x);
  EXPECT_EQ(actual.y, expected.y);
  EXPECT_EQ(actual.cx, expected.cx);
  EXPECT_EQ(actual.cy, expected.cy);
  EXPECT_EQ(actual.title, expected.title);
  EXPECT_EQ(actual.point_size, expected.point_size);
  EXPECT_EQ(actual.font, expected.font);
  // ASSERT stops this helper when the counts differ, so the loop never indexes past either list.
  ASSERT_EQ(actual.controls.size(), expected.controls.size());
  for (size_t i = 0; i < expected.controls.size(); ++i) {
    const Control& a = actual.controls[i];
    const Control& e = expected.controls[i];
    EXPECT_EQ(a.id, e.id) << i;
    // The class comparison ignores case. Messages carry the expected id rather than the index, so
    // a failure names the control.
    EXPECT_EQ(lstrcmpiA(a.class_name.c_str(), e.class_name.c_str()), 0) << a.class_name << " " << e.id;
    EXPECT_EQ(a.text, e.text) << e.id;
    EXPECT_EQ(a.style, e.style) << e.id;
    EXPECT_EQ(a.x, e.x) << e.id;
    EXPECT_EQ(a.y, e.y) << e.id;
    EXPECT_EQ(a.cx, e.cx) << e.id;
    EXPECT_EQ(a.cy, e.cy) << e.id;
  }
}

TEST_F(StubResources, OverwriteDialogTemplate) {
  const BYTE* data = Find(RT_DIALOG, IDD_OVERWRITE);
  ASSERT_NE(data, nullptr);
  const std::string size = "999,999,999 バイト";
  const std::string date = "2003年12月24日 月曜日、24:00:00";
  ExpectDialog(ReadDialog(data),
               {kDialogStyle, 0, 0, 203, 165, "ファイル上書きの確認", 9, "ＭＳ Ｐゴシック",
                {
                    {1001, kButton, "OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 5, 145, 50, 14},
                    {1002, kButton, "以降全て", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 60, 145, 50, 14},
                    {1003, kStatic, "ファイル \"ファイル名\" は既に存在します", kLabel, 5, 10, 190, 8},
                    {-1, kStatic, "現在のファイル", kLabel, 5, 25, 46, 8},
                    {1004, kStatic, size, kLabel, 40, 40, 150, 8},
                    {1005, kStatic, date, kLabel, 40, 55, 155, 8},
                    {-1, kStatic, "に、新しい次のファイルを上書きしますか？", kLabel, 5, 75, 129, 8},
                    {1006, kStatic, size, kLabel, 40, 90, 155, 8},
                    {1007, kStatic, date, kLabel, 40, 105, 155, 8},
                    {1008, kButton, "上書きする", kRadio, 5, 125, 48, 10},
                    {1009, kButton, "新しければ上書きする", kRadio, 60, 125, 80, 10},
                    {1010, kButton, "上書きしない", kRadio, 145, 125, 53, 10},
                    {1013, kStatic, "#105", kIcon, 10, 40, 18, 21},
                    {1014, kStatic, "#105", kIcon, 10, 90, 18, 21},
                }});
}

TEST_F(StubResources, ProgressDialogTemplate) {
  const BYTE* data = Find(RT_DIALOG, IDD_PROGRESS);
  ASSERT_NE(data, nullptr);
  ExpectDialog(ReadDialog(data),
               {kDialogStyle, 0, 0, 187, 93, "ファイルをコピー中", 9, "ＭＳ Ｐゴシック",
                {
                    {2, kButton, "ｷｬﾝｾﾙ", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 65, 70, 50, 14},
                    {1015, "msctls_progress32", "Progress1", kBar, 5, 25, 175, 14},
                    {1016, kStatic, "現在のファイル名", kLabel, 5, 10, 175, 8},
                    {1017, "msctls_progress32", "Progress1", kBar, 5, 50, 175, 14},
                }});
}

TEST_F(StubResources, DestinationDialogTemplate) {
  const BYTE* data = Find(RT_DIALOG, IDD_DESTINATION);
  ASSERT_NE(data, nullptr);
  const char kEdit[] = "#129";
  const DWORD kPush = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
  ExpectDialog(ReadDialog(data),
               {kDialogStyle | DS_CENTER, 0, 0, 243, 65, "インストーラタイトル", 9, "ＭＳ Ｐゴシック",
                {
                    {1, kButton, "OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 135, 45, 50, 14},
                    {2, kButton, "ｷｬﾝｾﾙ", kPush, 190, 45, 50, 14},
                    {1011, kEdit, "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP, 5, 25, 180, 14},
                    {-1, kStatic, "インストール先のフォルダを指定してください", kLabel, 5, 10, 128, 8},
                    {1012, kButton, "参照", kPush, 190, 25, 50, 14},
                    {1017, kButton, "ショートカットを作成する", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 7,
                     48, 86, 10},
                }});
}

#pragma pack(push, 2)
// Mirrors a 14-byte group icon directory entry. Packing to 2 keeps the DWORD and the final WORD
// free of padding, so the memcpy from the resource lines up.
struct GroupIconEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bit_count;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

TEST_F(StubResources, IconsHaveTheirSizesAndColourDepths) {
  const struct {
    int id;
    int size;
    int bits;
  } cases[] = {
      {IDI_BATCH, 32, 4},     {IDI_PICTURE, 32, 4},   {IDI_COMPILED_HELP, 32, 4}, {IDI_LIBRARY, 32, 4},
      {IDI_PROGRAM, 32, 4},   {IDI_HELP_BOOK, 48, 8}, {IDI_WEB_PAGE, 32, 8},      {IDI_SETTINGS, 32, 4},
      {IDI_DOCUMENT, 32, 4},  {IDI_TEXT, 32, 4},      {IDI_INSTALLER, 32, 8},
  };
  for (const auto& c : cases) {
    const BYTE* group = Find(RT_GROUP_ICON, c.id);
    ASSERT_NE(group, nullptr) << c.id;
    WORD count;
    // Bytes 4 and 5 of the 6-byte group header hold the image count; the first entry follows at
    // offset 6.
    memcpy(&count, group + 4, 2);
    // One image each, but the installer's own icon also has a small one.
    EXPECT_EQ(count, c.id == IDI_INSTALLER ? 2 : 1) << c.id;
    GroupIconEntry entry;
    memcpy(&entry, group + 6, sizeof entry);
    DWORD size = 0;
    // The entry's id names the RT_ICON resource that holds the image itself, which begins with a
    // BITMAPINFOHEADER.
    const BYTE* image = Find(RT_ICON, entry.id, &size);
    ASSERT_NE(image, nullptr) << c.id;
    BITMAPINFOHEADER header;
    ASSERT_GE(size, sizeof header);
    memcpy(&header, image, sizeof header);
    EXPECT_EQ(header.biWidth, c.size) << c.id;
    EXPECT_EQ(header.biHeight, 2 * c.size) << c.id;  // colours and mask
    EXPECT_EQ(header.biBitCount, c.bits) << c.id;
    // The colour depth must agree in both places: the directory entry and the image header.
    EXPECT_EQ(entry.bit_count, c.bits) << c.id;
  }
}

// What the manifest asks of Windows: elevation whatever the file is named,
// the systems it was made for, no newer common controls (the dialogs keep
// their classic look and the bars their colours), system DPI awareness.
TEST(StubManifest, AsksForAdministratorsNamesTheSystemsAndScalesItself) {
  HMODULE stub = LoadLibraryExA(ZT_STUB_PATH, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(stub, nullptr);
  // Id 1 is the manifest that Windows reads for an executable.
  HRSRC found = FindResourceA(stub, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));  // RT_MANIFEST
  ASSERT_NE(found, nullptr);
  const std::string manifest(static_cast<const char*>(LockResource(LoadResource(stub, found))),
                             SizeofResource(stub, found));
  FreeLibrary(stub);
  EXPECT_NE(manifest.find("<requestedExecutionLevel level=\"requireAdministrator\" uiAccess=\"false\"/>"),
            std::string::npos);
  for (const char* id : {"e2011457-1546-43c5-a5fe-008deee3d3f0", "35138b9a-5d96-4fbd-8e2d-a2440225f93a",
                         "4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38", "1f676c76-80e1-4239-95bb-83d0f6d0da78",
                         "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a"}) {
    // Each id must appear as its own supportedOS element.
    EXPECT_NE(manifest.find(std::string("<supportedOS Id=\"{") + id + "}\"/>"), std::string::npos) << id;
  }
  // Nothing naming Common-Controls may appear anywhere in the manifest.
  EXPECT_EQ(manifest.find("Common-Controls"), std::string::npos);
  EXPECT_NE(manifest.find(">true</dpiAware>"), std::string::npos);
}

}  // namespace
}  // namespace zt
