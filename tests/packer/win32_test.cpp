// The packer seen from Windows: the installer that the Linux ztpack built
// (golden/) opens in the installer's own Package with every entry intact,
// and ztpack.exe, given the same files, writes the same bytes and says the
// same things.
#include <windows.h>

#include <gtest/gtest.h>

#include "chain_payload.h"
#include "fixture.h"
#include "package/package.h"
#include "package/portable/package_verify.h"
#include "test_files.h"
#include "ztpack_run_win32.h"
#include "ztpack/text.h"

namespace zt {
namespace {

using ztpack::fixture::kFiles;

// Widens both parts, joins them with '\', then turns every '/' in the whole path into '\', the
// folder part included.
std::wstring WindowsPath(const std::string& folder, const std::string& name) {
  std::wstring path = Wide(folder) + L"\\" + Wide(name);
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

// Installer written by the Linux ztpack. The macro and literal are joined at compile time.
const std::string kGolden = ZT_GOLDEN_DIR "/roundtrip.exe";

// The settings as the installer must find them: code page 932, CR LF.
std::string StoredSettings() {
  // Two bytes per UTF-16 unit is enough, since code page 932 uses at most two bytes per character.
  // The string is then cut to the count WideCharToMultiByte returns, which is 0 on failure,
  // leaving it empty.
  const std::wstring wide = Wide(ztpack::fixture::kSettings);
  std::string cp932(wide.size() * 2, '\0');
  cp932.resize(WideCharToMultiByte(932, 0, wide.data(), int(wide.size()), &cp932[0], int(cp932.size()), nullptr, nullptr));
  std::string crlf;
  // Each '\n' becomes "\r\n"; other bytes are copied unchanged.
  for (char c : cp932) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return crlf;
}

// Entries come back in kPackageOrder, not in kFiles order. Each one's name, attributes, both
// halves of its FILETIME and its contents must match the fixture file it stands for.
TEST(Golden, OpensInThePackageWithEveryEntryIntact) {
  Package package;
  ASSERT_EQ(package.OpenPackage(kGolden.c_str()), kOk) << kGolden;
  ASSERT_EQ(package.EntryCount(), std::size(kFiles));
  size_t i = 0;
  for (const PackageEntry& entry : package) {
    const ztpack::fixture::File& f = kFiles[ztpack::fixture::kPackageOrder[i++]];
    EXPECT_STREQ(entry.name, f.stored_name) << f.name;
    EXPECT_EQ(entry.attributes, f.attributes) << f.name;
    EXPECT_EQ(entry.last_write_time.dwHighDateTime, DWORD(f.last_write_time >> 32)) << f.name;
    EXPECT_EQ(entry.last_write_time.dwLowDateTime, DWORD(f.last_write_time)) << f.name;

    HGLOBAL block = nullptr;
    DWORD count = 0;
    ASSERT_EQ(package.ReadEntryToMemory(entry.name, &block, &count), kOk) << f.name;
    // Copied out before GlobalFree, so the block is never read after it is freed.
    const std::string contents(static_cast<const char*>(block), count);
    GlobalFree(block);
    // kFiles[0] is the settings file, stored converted, so it is compared with StoredSettings.
    // Every other file must hold its source bytes exactly.
    EXPECT_EQ(contents, &f == &kFiles[0] ? StoredSettings() : std::string(f.contents, f.size)) << f.name;
  }
}

void WriteWide(const std::wstring& path, const std::string& bytes, uint64_t time, bool read_only) {
  // Creates each parent folder in turn. The search starts at index 3 to step over a drive prefix
  // such as "C:\". Failures for folders that already exist are ignored.
  for (size_t slash = path.find(L'\\', 3); slash != std::wstring::npos; slash = path.find(L'\\', slash + 1)) {
    CreateDirectoryW(path.substr(0, slash).c_str(), nullptr);
  }
  // CREATE_ALWAYS empties a file that is already there.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  // FILETIME holds the low half first. Only the last write time is set, leaving creation and
  // access times alone.
  FILETIME t = {DWORD(time), DWORD(time >> 32)};
  EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &t));
  CloseHandle(file);
  // Applied after the handle is closed. It replaces every other attribute with read-only alone.
  if (read_only) SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
}

// The golden installers' sources, stub and attributes file, as the Linux
// tests wrote them.
void WriteGoldenSources(const test::TempFolder& folder) {
  // The attributes file and the stub go beside src, not inside it, so the build does not pack
  // them.
  for (const ztpack::fixture::File& f : kFiles) {
    WriteWide(WindowsPath(folder.path(), "src/" + std::string(f.name)), std::string(f.contents, f.size),
              f.last_write_time, f.read_only);
  }
  test::WriteBytes(folder / "attributes.txt", ztpack::fixture::kAttributesFile);
  test::WriteBytes(folder / "stub.exe", ztpack::fixture::kStub);
}

// Both build tests use these arguments, so they start from the same inputs as the golden
// installer.
std::wstring GoldenBuildArguments(const test::TempFolder& folder) {
  return Quoted(folder / "src") + L" -o " + Quoted(folder / "setup.exe") + L" --stub " + Quoted(folder / "stub.exe") +
         L" --attributes " + Quoted(folder / "attributes.txt");
}

TEST(WindowsZtpack, BuildsListsAndExtractsLikeTheLinuxOne) {
  test::TempFolder folder;
  WriteGoldenSources(folder);

  const Result build = RunZtpack(L"build " + GoldenBuildArguments(folder), folder);
  ASSERT_EQ(build.status, 0u) << build.err;
  // A build of the golden sources must print nothing on stderr, and its output must match the
  // golden file byte for byte.
  EXPECT_EQ(build.err, "");
  EXPECT_TRUE(test::ReadBytes(folder / "setup.exe") == test::ReadBytes(kGolden));

  const Result list = RunZtpack(L"list " + Quoted(kGolden), folder);
  EXPECT_EQ(list.status, 0u) << list.err;
  EXPECT_EQ(list.out, test::ReadBytes(ZT_GOLDEN_DIR "/roundtrip.list"));

  const Result extract = RunZtpack(L"extract " + Quoted(kGolden) + L" " + Quoted(folder / "x"), folder);
  ASSERT_EQ(extract.status, 0u) << extract.err;
  // Wine keeps read-only, hidden and system on disk (not archive).
  for (const ztpack::fixture::File& f : kFiles) {
    const std::wstring path = WindowsPath(folder.path(), "x/" + std::string(f.name));
    const DWORD attributes = GetFileAttributesW(path.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << f.name;
    // Wine also calls every dotfile hidden.
    const DWORD wine_hidden = f.name[0] == '.' ? FILE_ATTRIBUTE_HIDDEN : 0;
    // 0x7 keeps read-only (1), hidden (2) and system (4); archive (0x20) is left out of the
    // comparison.
    EXPECT_EQ(attributes & 0x7, (f.attributes & 0x7) | wine_hidden) << f.name;
    // Read-only files could not be deleted with their folder.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);  // so that the folder can go
  }
}

// --compress: the same blocks from the Windows threads as from the Linux
// ones, and ztpack.exe reads them back.
TEST(WindowsZtpack, CompressesLikeTheLinuxOneAndExtractsIt) {
  test::TempFolder folder;
  WriteGoldenSources(folder);
  const Result build = RunZtpack(L"build --compress " + GoldenBuildArguments(folder), folder);
  ASSERT_EQ(build.status, 0u) << build.err;
  const std::string golden = test::ReadBytes(ZT_GOLDEN_DIR "/roundtrip-compressed.exe");
  // The whole compressed output must match the Linux bytes exactly.
  EXPECT_TRUE(test::ReadBytes(folder / "setup.exe") == golden);

  const Result verify = RunZtpack(L"verify " + Quoted(folder / "setup.exe"), folder);
  EXPECT_EQ(verify.status, 0u) << verify.err;
  EXPECT_NE(verify.out.find("compressed: "), std::string::npos) << verify.out;
  const Result extract = RunZtpack(L"extract " + Quoted(folder / "setup.exe") + L" " + Quoted(folder / "x"), folder);
  ASSERT_EQ(extract.status, 0u) << extract.err;
  for (const ztpack::fixture::File& f : kFiles) {
    const std::wstring path = WindowsPath(folder.path(), "x/" + std::string(f.name));
    // The settings file is skipped, because its extracted bytes are the converted form and not the
    // fixture's source text.
    if (&f != &kFiles[0]) {
      HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(file, INVALID_HANDLE_VALUE) << f.name;
      // One byte more than expected, so a file that is too long reads size + 1 bytes and fails the
      // comparison.
      std::string contents(f.size + 1, '\0');
      DWORD read = 0;
      ReadFile(file, &contents[0], DWORD(contents.size()), &read, nullptr);
      CloseHandle(file);
      EXPECT_EQ(contents.substr(0, read), std::string(f.contents, f.size)) << f.name;
    }
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);  // so that the folder can go
  }
}

// A chain of two blocks, packed on Windows threads into the bytes that the
// Linux ztpack writes (its test holds the same CRC-32).
TEST(WindowsZtpack, PacksTheChainPayloadAsTheLinuxOneDoes) {
  test::TempFolder folder;
  CreateDirectoryA((folder / "src").c_str(), nullptr);
  for (const ztpack::chain_payload::File& f : ztpack::chain_payload::Files()) {
    test::WriteBytes(folder / ("src\\" + std::string(f.name)), f.contents);
  }
  test::WriteBytes(folder / "stub.exe", ztpack::fixture::kStub);
  const Result build = RunZtpack(L"build --compress -q " + Quoted(folder / "src") + L" -o " + Quoted(folder / "setup.exe") +
                                     L" --stub " + Quoted(folder / "stub.exe"),
                                 folder);
  ASSERT_EQ(build.status, 0u) << build.err;
  const std::string file = test::ReadBytes(folder / "setup.exe");
  uint8_t trailer[kTrailerSize];
  // The trailer is the last kTrailerSize bytes. Its data CRC covers the packed data and must equal
  // the Linux value.
  memcpy(trailer, file.data() + file.size() - kTrailerSize, kTrailerSize);
  EXPECT_EQ(DecodeTrailer(trailer).data_crc32, ztpack::chain_payload::kPackedCrc32);
}

TEST(WindowsZtpack, VerifyNamesTheFailingCheck) {
  test::TempFolder folder;
  std::string damaged = test::ReadBytes(kGolden);
  damaged[damaged.size() - 40] ^= 1;  // the last entry's contents
  test::WriteBytes(folder / "damaged.exe", damaged);
  // verify must exit with 1 and name the data CRC check on stderr.
  const Result r = RunZtpack(L"verify " + Quoted(folder / "damaged.exe"), folder);
  EXPECT_EQ(r.status, 1u);
  EXPECT_NE(r.err.find(DescribePackageCheck(PackageCheck::kDataCrc)), std::string::npos) << r.err;
}

// A 32-bit ztpack.exe past 4 GiB: a sparse file of zeros, then a tail.
TEST(WindowsZtpack, PacksListsAndVerifiesOver4GiB) {
  test::TempFolder folder;
  const std::wstring big = WindowsPath(folder.path(), "src/big.bin");
  // An empty write creates src and the file with a fixed time. The handle below then extends it
  // without writing any data.
  WriteWide(big, "", 0x01C08D967E2D6CA2, false);
  HANDLE file = CreateFileW(big.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  LARGE_INTEGER size;
  // 2^32 + 2^20 + 7 = 4296015879 bytes, which is the size the listing must show.
  size.QuadPart = (LONGLONG(1) << 32) + (1 << 20) + 7;
  ASSERT_TRUE(SetFilePointerEx(file, size, nullptr, FILE_BEGIN) && SetEndOfFile(file));
  CloseHandle(file);
  test::WriteBytes(folder / "src\\tail.txt", "tail");
  test::WriteBytes(folder / "stub.exe", ztpack::fixture::kStub);

  const Result build = RunZtpack(L"build -q " + Quoted(folder / "src") + L" -o " + Quoted(folder / "setup.exe") +
                                     L" --stub " + Quoted(folder / "stub.exe"),
                                 folder);
  ASSERT_EQ(build.status, 0u) << build.err;
  const Result list = RunZtpack(L"list " + Quoted(folder / "setup.exe"), folder);
  EXPECT_EQ(list.status, 0u) << list.err;
  // A size above 32 bits must appear whole in the listing, not cut to its low 32 bits.
  EXPECT_NE(list.out.find("4296015879  A  "), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("tail.txt"), std::string::npos) << list.out;
  EXPECT_EQ(RunZtpack(L"verify " + Quoted(folder / "setup.exe"), folder).status, 0u);
}

// The same names give the same bytes as the Linux table (iconv), and the
// case folding agrees with the installer's lstrcmpiA.
TEST(WindowsCodePage, AgreesWithTheLinuxConverterAndTheInstallersComparison) {
  // The Windows build must refuse the same characters and give the same bytes as the Linux
  // conversion table.
  for (const ztpack::fixture::Cp932Case& c : ztpack::fixture::kCp932Cases) {
    std::u32string text;
    ASSERT_TRUE(ztpack::DecodeUtf8(c.utf8, &text));
    std::string bytes;
    const bool ok = ztpack::ToCp932(text, &bytes, nullptr);
    EXPECT_EQ(ok, c.cp932 != nullptr) << c.utf8;
    if (ok && c.cp932) {
      EXPECT_EQ(bytes, c.cp932) << c.utf8;
    }
  }
  for (const auto& pair : ztpack::fixture::kCaseFoldPairs) {
    std::u32string a, b;
    std::string a932, b932;
    ASSERT_TRUE(ztpack::DecodeUtf8(pair[0], &a) && ztpack::DecodeUtf8(pair[1], &b));
    ASSERT_TRUE(ztpack::ToCp932(a, &a932, nullptr) && ztpack::ToCp932(b, &b932, nullptr)) << pair[0];
    // The installer compares names with lstrcmpiA on code page 932 bytes. It and FoldCase must
    // both call each pair equal.
    EXPECT_EQ(lstrcmpiA(a932.c_str(), b932.c_str()), 0) << pair[0];
    EXPECT_EQ(ztpack::FoldCase(a), ztpack::FoldCase(b)) << pair[0];
  }
  EXPECT_NE(lstrcmpiA("\xB1", "\x83\x41"), 0);  // half-width and full-width katakana A
}

}  // namespace
}  // namespace zt
