/*
 * Tests for Package, the reader of package files built by the test helpers: opening, listing
 * entries, looking names up without regard to case, reading one entry into a memory block, copying
 * names cut to a capacity, and how failed or repeated opens leave the object. The fixture writes a
 * three-entry package in SetUp, and each test opens it with a fresh Package. Two standalone tests
 * cover an empty package and one whose data runs past 4 GiB.
 */
#include "package/package.h"

#include <gtest/gtest.h>

#include "base/portable/text_capacity.h"
#include "package/portable/crc32.h"
#include "package/portable/package_format.h"
#include "test_files.h"

namespace zt {
namespace {

using test::Item;
using test::TempFolder;

// A Japanese name: code page 932 bytes (with a 0x5C second byte in 表).
const std::string kJapaneseName = "資料\\表.txt";

class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The middle entry carries attributes 0x21, and contents_ holds each entry's bytes in the same
    // order as items_.
    items_ = {Item("ZTInstaller.cfg", "[Preference]\r\n"), Item(kJapaneseName, "contents", 0x21),
              Item("bin\\app.exe", std::string(70000, 'x'))};
    contents_ = {"[Preference]\r\n", "contents", std::string(70000, 'x')};
    // A time with distinct high and low halves, so the checks below can see both 32-bit halves of
    // the FILETIME land in the right fields.
    items_[2].last_write_time = 0x0123456789ABCDEF;
    test::WritePackageFile(path_, items_, contents_);
  }

  TempFolder folder_;
  const std::string path_ = folder_ / "setup.exe";
  std::vector<PackageItem> items_;
  std::vector<std::string> contents_;
};

TEST_F(PackageTest, OpensAndListsEveryEntry) {
  Package package;
  ASSERT_EQ(package.OpenPackage(path_.c_str()), kOk);
  EXPECT_NE(package.file(), nullptr);
  ASSERT_EQ(package.EntryCount(), 3u);
  EXPECT_EQ(package.entry_count(), 3u);
  // "[Preference]\r\n" is 14 bytes, so the total is 14 + 8 + 70000 = 70022, the figure the
  // second-open test checks.
  EXPECT_EQ(package.total_data_size(), 14u + 8 + 70000);

  const PackageEntry* e = package.begin();
  EXPECT_STREQ(e[1].name, kJapaneseName.c_str());
  EXPECT_EQ(e[1].attributes, 0x21u);
  // Entry data is laid out back to back: the third entry starts right after the second entry's 8
  // bytes ("contents").
  EXPECT_EQ(e[2].offset, e[1].offset + 8);
  EXPECT_EQ(e[2].size, 70000u);
  EXPECT_EQ(e[2].last_write_time.dwHighDateTime, 0x01234567u);
  EXPECT_EQ(e[2].last_write_time.dwLowDateTime, 0x89ABCDEFu);
}

TEST_F(PackageTest, SecondOpenFailsAndKeepsTheFirst) {
  Package package;
  ASSERT_EQ(package.OpenPackage(path_.c_str()), kOk);
  const HANDLE file = package.file();
  // A second open on an open Package fails without touching the handle or the entry list.
  EXPECT_EQ(package.OpenPackage(path_.c_str()), kFailed);
  EXPECT_EQ(package.file(), file);
  EXPECT_EQ(package.EntryCount(), 3u);
  EXPECT_EQ(package.total_data_size(), 70022u);
}

TEST_F(PackageTest, FailedOpenLeavesItClosedAndReusable) {
  // The second entry's name lies just past the name area.
  std::vector<uint8_t> bytes = BuildPackage(items_, contents_);
  PackageHeader header = DecodeHeader(*reinterpret_cast<uint8_t(*)[kHeaderSize]>(bytes.data()));
  uint8_t* entry = bytes.data() + kHeaderSize + kDirectoryEntrySize;
  StoreU32(entry, header.directory_size - 3 * kDirectoryEntrySize);
  // The directory CRC and the header and trailer are recomputed, so the out-of-range name is the
  // only fault the open can find.
  header.directory_crc32 = Crc32(bytes.data() + kHeaderSize, header.directory_size);
  EncodeHeader(header, *reinterpret_cast<uint8_t(*)[kHeaderSize]>(bytes.data()));
  EncodeTrailer(header, *reinterpret_cast<uint8_t(*)[kTrailerSize]>(bytes.data() + bytes.size() - kTrailerSize));
  const std::string broken = folder_ / "broken.exe";
  test::WriteBytes(broken, std::string(bytes.begin(), bytes.end()));

  Package package;
  EXPECT_EQ(package.OpenPackage(broken.c_str()), kFailed);
  EXPECT_EQ(package.EntryCount(), 0u);
  EXPECT_EQ(package.file(), nullptr);
  // A missing file also fails and leaves no handle behind.
  EXPECT_EQ(package.OpenPackage((folder_ / "missing.exe").c_str()), kFailed);
  EXPECT_EQ(package.file(), nullptr);
  // Closed again, so the file is not held: it can be replaced, then opened.
  EXPECT_TRUE(DeleteFileA(broken.c_str()));
  EXPECT_EQ(package.OpenPackage(path_.c_str()), kOk);
}

TEST_F(PackageTest, LooksUpNamesWithoutRegardToCase) {
  Package package;
  ASSERT_EQ(package.OpenPackage(path_.c_str()), kOk);
  EXPECT_TRUE(package.ContainsEntry("ztinstaller.CFG"));
  EXPECT_TRUE(package.ContainsEntry("BIN\\APP.EXE"));
  // Lookup matches the whole stored path, so a bare file name does not find an entry inside a
  // folder.
  EXPECT_FALSE(package.ContainsEntry("app.exe"));

  // Sentinel values show what a call changes: on success both are replaced, and on a missing name
  // the block is set to null while the count keeps 12345.
  HGLOBAL block = reinterpret_cast<HGLOBAL>(1);
  DWORD count = 12345;
  ASSERT_EQ(package.ReadEntryToMemory("ZTINSTALLER.cfg", &block, &count), kOk);
  EXPECT_EQ(std::string(static_cast<const char*>(block), count), contents_[0]);
  GlobalFree(block);

  count = 12345;
  EXPECT_EQ(package.ReadEntryToMemory("nothing.txt", &block, &count), kFailed);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(count, 12345u);
}

TEST_F(PackageTest, EntryNameIsCutToCapacity) {
  Package package;
  ASSERT_EQ(package.OpenPackage(path_.c_str()), kOk);
  char name[kTextCapacity] = "stale";
  // Index 3 is one past the last of three entries; the call fails and leaves an empty string.
  EXPECT_EQ(package.EntryName(3, name, sizeof name), kFailed);
  EXPECT_STREQ(name, "");
  // A capacity of 5 holds 4 bytes and the terminator, giving "bin\".
  EXPECT_EQ(package.EntryName(2, name, 5), kOk);  // "bin\app.exe" is longer than 4
  EXPECT_STREQ(name, "bin\\");
  EXPECT_EQ(package.EntryName(1, name, sizeof name), kOk);
  EXPECT_EQ(name, kJapaneseName);
}

TEST(Package, OpensAnEmptyPackage) {
  TempFolder folder;
  const std::string path = folder / "empty.exe";
  test::WritePackageFile(path, {}, {});
  Package package;
  ASSERT_EQ(package.OpenPackage(path.c_str()), kOk);
  EXPECT_EQ(package.EntryCount(), 0u);
  EXPECT_EQ(package.total_data_size(), 0u);
  char name[8];
  // With no entries, even index 0 is out of range.
  EXPECT_EQ(package.EntryName(0, name, sizeof name), kFailed);
}

// A 32-bit process must reach past 4 GiB: one entry whose contents end
// 4 GiB + 1 MiB into a sparse file of zeros, then "tail" at the very end.
TEST(Package, OpensAPackageLargerThan4GiB) {
  TempFolder folder;
  const std::string path = folder / "huge.exe";
  // 2^32 + 2^20 = 4295032832 bytes of zeros, so the tail entry's offset needs more than 32 bits.
  const uint64_t zeros = (uint64_t(1) << 32) + (1 << 20);
  std::vector<PackageItem> items = {Item("zeros.bin", ""), Item("tail.txt", "tail")};
  items[0].size = zeros;
  PackagePlan plan;
  ASSERT_TRUE(PlanPackage(items, &plan));
  std::vector<uint8_t> piece(1 << 20, 0);
  uint32_t crc = 0;
  // The data CRC is built over the zeros in 1 MiB pieces, 4097 of them, without writing them, then
  // continued over "tail".
  for (uint64_t done = 0; done < zeros; done += piece.size()) crc = Crc32Update(crc, piece.data(), piece.size());
  plan.header.data_crc32 = Crc32Update(crc, "tail", 4);

  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  uint8_t header[kHeaderSize], trailer[kTrailerSize];
  EncodeHeader(plan.header, header);
  EncodeTrailer(plan.header, trailer);
  DWORD written;
  WriteFile(file, header, kHeaderSize, &written, nullptr);
  WriteFile(file, plan.directory.data(), DWORD(plan.directory.size()), &written, nullptr);
  const uint64_t tail_at = kHeaderSize + plan.directory.size() + zeros;
  LONG high = LONG(tail_at >> 32);
  SetFilePointer(file, LONG(DWORD(tail_at)), &high, FILE_BEGIN);  // the gap stays sparse
  WriteFile(file, "tail", 4, &written, nullptr);
  WriteFile(file, trailer, kTrailerSize, &written, nullptr);
  CloseHandle(file);

  Package package;
  ASSERT_EQ(package.OpenPackage(path.c_str()), kOk);
  EXPECT_EQ(package.total_data_size(), zeros + 4);
  // The tail's offset is header plus directory plus the zeros, past 4 GiB.
  EXPECT_EQ(package.begin()[1].offset, tail_at);
  HGLOBAL block = nullptr;
  DWORD count = 0;
  ASSERT_EQ(package.ReadEntryToMemory("tail.txt", &block, &count), kOk);
  EXPECT_EQ(std::string(static_cast<const char*>(block), count), "tail");
  GlobalFree(block);
  EXPECT_EQ(package.ReadEntryToMemory("zeros.bin", &block, &count), kFailed);  // 4 GiB or more
  EXPECT_EQ(block, nullptr);
}

}  // namespace
}  // namespace zt
