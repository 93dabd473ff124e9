// The installer's identity as Windows reads it: ztpack.exe rewrites the
// real stub's resources, and the version API, the icon API and the loader
// find what the settings and the .ico file gave; the rewritten installer
// still opens its package and installs. ztpack.exe writes the same bytes as
// the Linux ztpack (golden/identity.exe).
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include "child_process.h"
#include "identity_fixture.h"
#include "package/package.h"
#include "test_files.h"
#include "ztpack_run_win32.h"

namespace zt {
namespace {

using ztpack::fixture::IconFile;
using ztpack::fixture::IconShape;

// The stub beside ztpack.exe, which it uses by default.
void MakeSource(const test::TempFolder& folder, const std::string& settings) {
  // The source folder holds the settings file and one program, so the package built from it has
  // the two entries the round-trip test counts.
  CreateDirectoryA((folder / "src").c_str(), nullptr);
  test::WriteBytes(folder / "src\\ZTInstaller.cfg", settings);
  test::WriteBytes(folder / "src\\app.exe", "MZ app");
}

// Reads one string from the version block's 041104B0 string table. The length from VerQueryValueW
// counts the terminating null, so one character is dropped. A key the block lacks yields
// "<missing>", so a failed lookup still compares and prints as a plain value.
std::wstring VersionString(const std::vector<char>& block, const wchar_t* key) {
  void* value = nullptr;
  UINT length = 0;
  const std::wstring path = std::wstring(L"\\StringFileInfo\\041104B0\\") + key;
  if (!VerQueryValueW(block.data(), path.c_str(), &value, &length)) return L"<missing>";
  return std::wstring(static_cast<const wchar_t*>(value), length ? length - 1 : 0);
}

// Group 100 of the installer loaded as data: its images are the .ico's, in
// order, and Windows picks the right one and makes icons of them.
void ExpectIcon(const std::wstring& installer, const std::string& ico) {
  // Loading the installer as a data file and image resource maps its resources without running it.
  // The resource APIs below then read exactly what ztpack wrote.
  HMODULE module = LoadLibraryExW(installer.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(module, nullptr);
  // Type 14 is an icon group and type 3 (below) a single icon image. The group is a 6-byte header
  // followed by 14-byte entries, and the WORD at offset 12 of each entry is that image's resource
  // id.
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(100), MAKEINTRESOURCEW(14));
  ASSERT_NE(found, nullptr);
  const BYTE* group = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
  const auto u16 = [](const void* p) { return *static_cast<const WORD*>(p); };
  const auto u32 = [](const void* p) { return *static_cast<const DWORD*>(p); };
  // Offset 4 holds the image count in both the group header and the .ico header, so the group must
  // list as many images as the file has.
  ASSERT_EQ(u16(group + 4), u16(ico.data() + 4));
  for (size_t i = 0; i < u16(ico.data() + 4); ++i) {
    const BYTE* entry = group + 6 + 14 * i;
    // .ico directory entries are 16 bytes, with the image size at offset 8 and its file offset at
    // 12. Each image resource must equal that slice of the .ico, in the same order.
    const char* file_entry = ico.data() + 6 + 16 * i;
    HRSRC image = FindResourceW(module, MAKEINTRESOURCEW(u16(entry + 12)), MAKEINTRESOURCEW(3));
    ASSERT_NE(image, nullptr) << i;
    const std::string bytes(static_cast<const char*>(LockResource(LoadResource(module, image))),
                            SizeofResource(module, image));
    EXPECT_TRUE(bytes == ico.substr(u32(file_entry + 12), u32(file_entry + 8))) << i;
    // A width byte of 0 means 256 pixels. Asking Windows for exactly this entry's size must select
    // this entry's own resource id.
    const int size = entry[0] ? entry[0] : 256;
    EXPECT_EQ(LookupIconIdFromDirectoryEx(const_cast<BYTE*>(group), TRUE, size, size, LR_DEFAULTCOLOR),
              int(u16(entry + 12)))
        << size;
    // The image bytes are copied into a temporary string, so the non-const pointer the API takes
    // never points into the bytes being compared. 0x00030000 is the format version icon resources
    // use.
    HICON icon = CreateIconFromResourceEx(reinterpret_cast<BYTE*>(&std::string(bytes)[0]), DWORD(bytes.size()), TRUE,
                                          0x00030000, size, size, LR_DEFAULTCOLOR);
    EXPECT_NE(icon, nullptr) << size;
    if (icon) DestroyIcon(icon);
  }
  FreeLibrary(module);
}

// One build case. An empty icon list means the build gets no --icon option, and version chooses
// the settings that carry version information.
struct RoundTrip {
  const char* what;
  std::vector<IconShape> icon;
  bool version;
};

TEST(WindowsIdentity, VersionAndIconApisReadEachRewrite) {
  const RoundTrip cases[] = {
      {"icon larger than the stub's", ztpack::fixture::LargeIcon(), false},
      {"icon smaller than the stub's", {{16, 4, false}}, false},
      {"icon of the same size as the stub's", {{32, 8, false}, {16, 8, false}}, false},
      {"version information only", {}, true},
      {"icon and version information", ztpack::fixture::LargeIcon(), true},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempFolder folder;
    // Without the identity settings only UninstallName is given. The build must then add no
    // version resource, which the zero size below checks.
    MakeSource(folder, c.version ? ztpack::fixture::kIdentitySettings : "[Preference]\r\nUninstallName=ZT\r\n");
    const std::string ico = IconFile(c.icon);
    test::WriteBytes(folder / "icon.ico", ico);
    std::wstring arguments = L"build -q " + Quoted(folder / "src") + L" -o " + Quoted(folder / "setup.exe");
    if (!c.icon.empty()) arguments += L" --icon " + Quoted(folder / "icon.ico");
    const Result build = RunZtpack(arguments, folder);
    ASSERT_EQ(build.status, 0u) << build.err;
    // The resource rewrite must leave the package usable: ztpack's own verify passes, and Package
    // opens it and finds both source files.
    EXPECT_EQ(RunZtpack(L"verify -q " + Quoted(folder / "setup.exe"), folder).status, 0u);
    Package package;
    ASSERT_EQ(package.OpenPackage((folder / "setup.exe").c_str()), kOk);
    EXPECT_EQ(package.EntryCount(), 2u);

    const std::wstring installer = Wide(folder / "setup.exe");
    // The stub's groups: 100 and the overwrite question's 105 to 114.
    EXPECT_EQ(ExtractIconExW(installer.c_str(), -1, nullptr, nullptr, 0), 11u);
    HICON large = nullptr, small = nullptr;
    // Index 0 is group 100, whether or not --icon replaced its images. Asking for one icon with
    // both a large and a small handle must yield both of them.
    EXPECT_EQ(ExtractIconExW(installer.c_str(), 0, &large, &small, 1), 2u);
    EXPECT_NE(large, nullptr);
    EXPECT_NE(small, nullptr);
    if (large) DestroyIcon(large);
    if (small) DestroyIcon(small);
    if (!c.icon.empty()) ExpectIcon(installer, ico);

    DWORD ignored = 0;
    // A size of 0 means the file has no version resource. That is required for builds without
    // version settings, and those cases end here.
    const DWORD size = GetFileVersionInfoSizeW(installer.c_str(), &ignored);
    if (!c.version) {
      EXPECT_EQ(size, 0u);
      continue;
    }
    ASSERT_NE(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(installer.c_str(), 0, size, block.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // 0xFEEF04BD is the fixed signature of VS_FIXEDFILEINFO. Version 1.2.3 is packed with major
    // and minor in the MS word (0x0001, 0x0002) and build and revision in the LS word (0x0003,
    // 0x0000).
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010002u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00030000u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010002u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00030000u);
    EXPECT_EQ(fixed->dwFileType, DWORD(VFT_APP));
    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                               &length));
    // A single translation pair of two WORDs, 4 bytes in all: language 0x0411 and code page 1200
    // (0x04B0). This is the pair that VersionString's path spells as 041104B0.
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0411);
    EXPECT_EQ(translation[1], 1200);
    EXPECT_EQ(VersionString(block, L"ProductName"), L"ZT サンプル");
    EXPECT_EQ(VersionString(block, L"ProductVersion"), L"1.2.3");
    EXPECT_EQ(VersionString(block, L"FileVersion"), L"1.2.3");
    EXPECT_EQ(VersionString(block, L"CompanyName"), L"ゼット工房");
    EXPECT_EQ(VersionString(block, L"FileDescription"), L"ZT サンプル セットアップ");
    // No LegalCopyright string may be written, so its lookup must fail rather than return an empty
    // value.
    EXPECT_EQ(VersionString(block, L"LegalCopyright"), L"<missing>");
  }
}

// The rewritten installer runs: it shows its dialog, installs into the
// folder typed there and ends with 0. The caption names the product, as no
// UninstallName does here.
TEST(WindowsIdentity, TheRewrittenInstallerInstalls) {
  test::TempFolder folder;
  MakeSource(folder, "[Preference]\r\nTitleFormat=ZT サンプル\r\nDisplayVersion=2.0\r\nPublisher=ゼット工房\r\n");
  test::WriteBytes(folder / "icon.ico", IconFile(ztpack::fixture::LargeIcon()));
  ASSERT_EQ(RunZtpack(L"build -q " + Quoted(folder / "src") + L" -o " + Quoted(folder / "setup.exe") + L" --icon " +
                          Quoted(folder / "icon.ico"),
                      folder)
                .status,
            0u);
  // The installer is awaited until its dialog with control 1011, the destination field, appears.
  // Filling that field and pressing OK lets the install run through to its exit code.
  test::ChildProcess installer("\"" + (folder / "setup.exe") + "\"");
  HWND dialog = installer.Await(1011);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(SetDlgItemTextA(dialog, 1011, (folder / "target").c_str()));
  test::Click(dialog, IDOK);
  EXPECT_EQ(installer.Wait(), 0u);
  EXPECT_EQ(test::ReadBytes(folder / "target\\app.exe"), "MZ app");
}

// Given the same files, ztpack.exe writes what the Linux ztpack wrote.
TEST(WindowsIdentity, BuildsTheGoldenIdentityInstallerAlike) {
  test::TempFolder folder;
  MakeSource(folder, ztpack::fixture::kIdentitySettings);
  test::WriteBytes(folder / "icon.ico", IconFile(ztpack::fixture::GoldenIcon()));
  // A fixed SOURCE_DATE_EPOCH makes the build repeatable, so its output can be compared byte for
  // byte with the golden file. It is cleared right after the build so it does not reach later
  // builds in this process.
  SetEnvironmentVariableW(L"SOURCE_DATE_EPOCH", L"981173106");
  // --stub names the golden stub instead of the one beside ztpack.exe, so the rewrite starts from
  // the same input the golden installer was built from.
  const Result build = RunZtpack(L"build -q " + Quoted(folder / "src") + L" -o " + Quoted(folder / "setup.exe") +
                                     L" --stub " + Quoted(ZT_GOLDEN_DIR "/identity_stub.exe") + L" --icon " +
                                     Quoted(folder / "icon.ico"),
                                 folder);
  SetEnvironmentVariableW(L"SOURCE_DATE_EPOCH", nullptr);
  ASSERT_EQ(build.status, 0u) << build.err;
  // The whole files are compared, so any difference in resources, package or padding fails the
  // test.
  EXPECT_TRUE(test::ReadBytes(folder / "setup.exe") == test::ReadBytes(ZT_GOLDEN_DIR "/identity.exe"));
}

}  // namespace
}  // namespace zt
