/*
 * Drives ExtractEntry against a package written in SetUp. It checks that new targets get their
 * contents, parent folders and attribute bits. It checks that kNewFileOnly leaves anything already
 * at the path, and that kReplace cuts existing files and keeps their read-only bit. It also checks
 * that a WM_QUIT in the caller's queue stops a copy between 65536-byte pieces and stays queued,
 * and that CopyProgress hears once before the copy and once per piece. Tests name entries by their
 * position in SetUp: 0 a.txt, 1 empty, 2 large, 3 to 5 the attribute files.
 */
#include "extract/extract_entry.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "base/folders.h"
#include "base/portable/text_capacity.h"
#include "package/package.h"
#include "test_files.h"

namespace zt {
namespace {

using test::Item;
using test::TempFolder;

// Only these three bits are compared, so the archive bit, checked on its own, and any other bit
// the system adds do not upset the expectations.
constexpr DWORD kVisibleBits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
// 16 << 20 is 16,777,216 bytes, and at 65536 bytes a piece that gives the 257 progress calls the
// report test counts: one before the copy and 256 after.
const std::string kLarge(16 << 20, 'L');  // 256 pieces

// What the copy reported, and optionally a quit request posted to the
// copying thread at the first progress past zero, as a cancel would.
class Recorder final : public CopyProgress {
 public:
  // With quit_on_progress false the recorder only records, which is what the plain Extract
  // overload relies on.
  explicit Recorder(bool quit_on_progress = false) : quit_on_progress_(quit_on_progress) {}
  void Copied(uint64_t written, uint64_t size) override {
    calls.push_back({written, size});
    // The first report is (0, size), so the quit is posted only after a piece is on disk, which is
    // why the cut test expects more than zero bytes.
    if (quit_on_progress_ && written > 0) PostQuitMessage(0);
  }
  bool StopRequested() override { return QuitRequested(); }
  std::vector<std::pair<uint64_t, uint64_t>> calls;

 private:
  const bool quit_on_progress_;
};

class ExtractEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<std::string> contents = {"new contents", "", kLarge, "ro", "hid", "sys"};
    // Entry attributes 0x21, 0x22 and 0x24 are FILE_ATTRIBUTE_ARCHIVE joined with read-only,
    // hidden or system, the bits the first test reads back.
    test::WritePackageFile(package_path_,
                           {Item("a.txt", contents[0]), Item("empty.txt", contents[1]), Item("large.bin", contents[2]),
                            Item("ro.txt", contents[3], 0x21), Item("hid.txt", contents[4], 0x22),
                            Item("sys.txt", contents[5], 0x24)},
                           contents);
    ASSERT_EQ(package_.OpenPackage(package_path_.c_str()), kOk);
  }

  const PackageEntry& Entry(size_t i) { return package_.begin()[i]; }

  int Extract(size_t i, const std::string& target, CopyProgress& progress, TargetUse use = TargetUse::kReplace) {
    ContentReader contents(package_);
    return ExtractEntry(target.c_str(), contents, Entry(i), progress, use);
  }
  // The plain form passes a recorder that posts no quit, so only a quit already queued can stop
  // the copy.
  int Extract(size_t i, const std::string& target, TargetUse use = TargetUse::kReplace) {
    Recorder ignored;
    return Extract(i, target, ignored, use);
  }

  TempFolder folder_;
  // Built from folder_, so folder_ must stay declared above it.
  const std::string package_path_ = folder_ / "setup.exe";
  TempFolder destination_;
  Package package_;
};

TEST_F(ExtractEntryTest, NewFilesGetTheirContentsFoldersAndAttributes) {
  const struct {
    size_t entry;
    const char* target;
    DWORD visible_bits;
  } cases[] = {
      {0, "a\\b\\c\\a.txt", 0},
      {3, "ro.txt", FILE_ATTRIBUTE_READONLY},
      {4, "sub\\hid.txt", FILE_ATTRIBUTE_HIDDEN},
      {5, "sys.txt", FILE_ATTRIBUTE_SYSTEM},
      {1, "empty.txt", 0},
  };
  // Each mode gets a fresh folder, so kNewFileOnly finds nothing in the way and must behave like
  // kReplace on new paths; a\b\c makes three missing folder levels.
  for (TargetUse use : {TargetUse::kNewFileOnly, TargetUse::kReplace}) {
    TempFolder destination;
    for (const auto& c : cases) {
      const std::string target = destination / c.target;
      ASSERT_EQ(Extract(c.entry, target, use), kOk) << c.target;
      EXPECT_EQ(test::ReadBytes(target).size(), Entry(c.entry).size) << c.target;
      EXPECT_EQ(test::Attributes(target) & kVisibleBits, c.visible_bits) << c.target;
      // The archive bit is expected on every new file, the empty one included.
      EXPECT_TRUE(test::Attributes(target) & FILE_ATTRIBUTE_ARCHIVE) << c.target;
    }
    EXPECT_EQ(test::ReadBytes(destination / "a\\b\\c\\a.txt"), "new contents");
  }
}

// Only a file made now is written: anything in the way is left as it was,
// for the run to ask about.
TEST_F(ExtractEntryTest, NewFileOnlyLeavesWhatIsInTheWay) {
  test::WriteBytes(destination_ / "a.txt", "old");
  CreateDirectoryA((destination_ / "folder.txt").c_str(), nullptr);
  test::WriteBytes(destination_ / "blocker", "keep");
  EXPECT_EQ(Extract(0, destination_ / "a.txt", TargetUse::kNewFileOnly), kNotCreated);
  EXPECT_EQ(Extract(0, destination_ / "folder.txt", TargetUse::kNewFileOnly), kNotCreated);
  // A file where a parent folder must go also counts as not created in this mode, while kReplace
  // reports kFailed for the same path.
  EXPECT_EQ(Extract(0, destination_ / "blocker\\a.txt", TargetUse::kNewFileOnly), kNotCreated);
  EXPECT_EQ(test::ReadBytes(destination_ / "a.txt"), "old");
  EXPECT_TRUE(test::Attributes(destination_ / "folder.txt") & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(test::ReadBytes(destination_ / "blocker"), "keep");
}

TEST_F(ExtractEntryTest, ExistingFilesAreCutAndKeepReadOnly) {
  const struct {
    const char* what;
    DWORD old_attributes;
    size_t entry;
    const char* expected;
    DWORD visible_bits;
  } cases[] = {
      {"longer file cut", FILE_ATTRIBUTE_NORMAL, 0, "new contents", 0},
      {"zero-size entry cuts to nothing", FILE_ATTRIBUTE_NORMAL, 1, "", 0},
      {"read-only file overwritten, stays read-only", FILE_ATTRIBUTE_READONLY, 0, "new contents",
       FILE_ATTRIBUTE_READONLY},
      {"hidden file made visible by an archive entry", FILE_ATTRIBUTE_HIDDEN, 0, "new contents", 0},
  };
  for (const auto& c : cases) {
    const std::string target = destination_ / "existing.txt";
    // Attributes are reset first because the read-only case leaves the file read-only, which would
    // stop the next WriteBytes.
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    test::WriteBytes(target, std::string(100, 'o'));
    // The old bits are set only after the 100-byte fill, so each entry written is shorter than
    // what it replaces: 12 bytes or 0.
    SetFileAttributesA(target.c_str(), c.old_attributes);
    ASSERT_EQ(Extract(c.entry, target), kOk) << c.what;
    EXPECT_EQ(test::ReadBytes(target), c.expected) << c.what;
    // Read-only survives from the old file while hidden does not, since entry 0 itself carries
    // neither bit.
    EXPECT_EQ(test::Attributes(target) & kVisibleBits, c.visible_bits) << c.what;
  }
}

TEST_F(ExtractEntryTest, ParentThatIsAFileFails) {
  test::WriteBytes(destination_ / "blocker", "keep");
  EXPECT_EQ(Extract(0, destination_ / "blocker\\a.txt"), kFailed);
  EXPECT_EQ(test::ReadBytes(destination_ / "blocker"), "keep");
}

TEST_F(ExtractEntryTest, TargetHeldOpenIsLeftAsItWas) {
  const std::string target = destination_ / "busy.txt";
  test::WriteBytes(target, "old");
  SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY);
  // Share mode 0 denies every other open, so the extraction cannot open the file and must give up
  // without touching its contents or its read-only bit.
  HANDLE holder = CreateFileA(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Extract(0, target), kFailed);
  CloseHandle(holder);
  EXPECT_EQ(test::ReadBytes(target), "old");
  EXPECT_EQ(test::Attributes(target) & kVisibleBits, DWORD(FILE_ATTRIBUTE_READONLY));
}

TEST_F(ExtractEntryTest, WaitingQuitStopsBeforeTheFirstPieceAndStaysQueued) {
  // The quit is queued before the call, so the stop is seen before the first piece.
  PostQuitMessage(7);
  const std::string target = destination_ / "large.bin";
  EXPECT_EQ(Extract(2, target), kFailed);
  // The target exists at zero bytes: it is created before any piece is copied.
  EXPECT_TRUE(test::Exists(target));
  EXPECT_EQ(test::ReadBytes(target).size(), 0u);
  // A zero-size entry copies nothing, so the waiting quit cannot stop it.
  EXPECT_EQ(Extract(1, destination_ / "empty.txt"), kOk);
  MSG message;
  // Neither extraction removed the quit; it is still queued with its code 7.
  ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, UINT(WM_QUIT));
  EXPECT_EQ(message.wParam, 7u);
}

TEST_F(ExtractEntryTest, QuitDuringACopyStopsItAfterAPiece) {
  MSG message;
  PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);  // the queue must exist before a post
  Recorder quitting(true);
  const std::string target = destination_ / "large.bin";
  EXPECT_EQ(Extract(2, target, quitting), kFailed);
  const size_t written = test::ReadBytes(target).size();
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, kLarge.size());
  // Whatever piece the stop follows, only whole 65536-byte pieces are on disk.
  EXPECT_EQ(written % 65536, 0u);
  EXPECT_TRUE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(ExtractEntryTest, ReportsBeforeTheCopyAndAfterEachPiece) {
  Recorder large;
  ASSERT_EQ(Extract(2, destination_ / "large.bin", large), kOk);
  const uint64_t size = kLarge.size();
  ASSERT_EQ(large.calls.size(), 257u);  // once before the copy, once per piece
  EXPECT_EQ(large.calls.front(), std::make_pair(uint64_t(0), size));
  // Call 128 follows the 128th piece: 128 * 65536 = 8,388,608 bytes, half of the entry.
  EXPECT_EQ(large.calls[128], std::make_pair(uint64_t(128 * 65536), size));
  EXPECT_EQ(large.calls.back(), std::make_pair(size, size));

  Recorder empty;
  ASSERT_EQ(Extract(1, destination_ / "empty.txt", empty), kOk);
  // A zero-size entry still gets the report before the copy, (0, 0), and none after.
  EXPECT_EQ(empty.calls, (std::vector<std::pair<uint64_t, uint64_t>>{{0, 0}}));
}

TEST(EnsureParentDirectories, CreatesEveryMissingLevelAndRefusesCutPaths) {
  TempFolder folder;
  // Only the folders x, y and z are made; the file itself is left for the caller.
  EXPECT_EQ(EnsureParentDirectories((folder / "x\\y\\z\\f.bin").c_str()), kOk);
  EXPECT_TRUE(test::Attributes(folder / "x\\y\\z") & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_FALSE(test::Exists(folder / "x\\y\\z\\f.bin"));
  // A file straight under a drive root needs no folder and still succeeds.
  EXPECT_EQ(EnsureParentDirectories("C:\\f.bin"), kOk);

  // One folder name of kTextCapacity characters pushes the path past the text capacity, so both
  // calls refuse it rather than cut it.
  const std::string too_long = folder / (std::string(kTextCapacity, 'd') + "\\f.bin");
  EXPECT_EQ(EnsureParentDirectories(too_long.c_str()), kFailed);
  EXPECT_EQ(EnsureFolder(too_long.c_str()), kFailed);
}

}  // namespace
}  // namespace zt
