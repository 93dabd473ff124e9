#include "extract/extract_entry.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <thread>

#include "base/folders.h"
#include "package/package.h"
#include "test_files.h"

namespace zt {
namespace {

using test::Item;
using test::TempFolder;

constexpr DWORD kVisibleBits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
const std::string kLarge(16 << 20, 'L');  // 256 pieces

// A window standing in for the progress window: two children with the bar
// ids. Their class may act on the positions it receives.
HWND MakeBarsWindow(const char* bar_class) {
  HWND window = CreateWindowExA(0, "STATIC", "bars", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  for (int id : {kFileProgressBar, kTotalProgressBar}) {
    CreateWindowExA(0, bar_class, "", WS_CHILD, 0, 0, 10, 10, window, reinterpret_cast<HMENU>(INT_PTR(id)), nullptr,
                    nullptr);
  }
  return window;
}

class ExtractEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<std::string> contents = {"new contents", "", kLarge, "ro", "hid", "sys"};
    test::WritePackageFile(package_path_,
                           {Item("a.txt", contents[0]), Item("empty.txt", contents[1]), Item("large.bin", contents[2]),
                            Item("ro.txt", contents[3], 0x21), Item("hid.txt", contents[4], 0x22),
                            Item("sys.txt", contents[5], 0x24)},
                           contents);
    ASSERT_EQ(package_.OpenPackage(package_path_.c_str()), kOk);
  }

  const PackageEntry& Entry(size_t i) { return package_.begin()[i]; }

  int Extract(size_t i, const std::string& target) {
    const PackageEntry& e = Entry(i);
    return ExtractEntry(target.c_str(), package_.file(), e.offset, e.size, e.attributes, package_);
  }

  // Removes and returns the positions posted to one bar of this thread's window.
  static std::vector<WPARAM> TakePositions(HWND bar) {
    std::vector<WPARAM> positions;
    MSG message;
    while (PeekMessageA(&message, bar, PBM_SETPOS, PBM_SETPOS, PM_REMOVE)) positions.push_back(message.wParam);
    return positions;
  }

  TempFolder folder_;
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
  for (const auto& c : cases) {
    const std::string target = destination_ / c.target;
    ASSERT_EQ(Extract(c.entry, target), kOk) << c.target;
    EXPECT_EQ(test::ReadBytes(target).size(), Entry(c.entry).size) << c.target;
    EXPECT_EQ(test::Attributes(target) & kVisibleBits, c.visible_bits) << c.target;
  }
  EXPECT_EQ(test::ReadBytes(destination_ / "a\\b\\c\\a.txt"), "new contents");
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
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    test::WriteBytes(target, std::string(100, 'o'));
    SetFileAttributesA(target.c_str(), c.old_attributes);
    ASSERT_EQ(Extract(c.entry, target), kOk) << c.what;
    EXPECT_EQ(test::ReadBytes(target), c.expected) << c.what;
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
  HANDLE holder = CreateFileA(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Extract(0, target), kFailed);
  CloseHandle(holder);
  EXPECT_EQ(test::ReadBytes(target), "old");
  EXPECT_EQ(test::Attributes(target) & kVisibleBits, DWORD(FILE_ATTRIBUTE_READONLY));
}

TEST_F(ExtractEntryTest, WaitingQuitStopsBeforeTheFirstPieceAndStaysQueued) {
  PostQuitMessage(7);
  const std::string target = destination_ / "large.bin";
  EXPECT_EQ(Extract(2, target), kFailed);
  EXPECT_TRUE(test::Exists(target));
  EXPECT_EQ(test::ReadBytes(target).size(), 0u);
  // A zero-size entry copies nothing, so the waiting quit cannot stop it.
  EXPECT_EQ(Extract(1, destination_ / "empty.txt"), kOk);
  MSG message;
  ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, UINT(WM_QUIT));
  EXPECT_EQ(message.wParam, 7u);
}

// The window's thread turns the first progress it sees into a quit request
// for the copying thread, as a cancel in the progress window would.
DWORD g_copying_thread = 0;
LRESULT CALLBACK QuitOnProgress(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == PBM_SETPOS && wparam > 0 && GetDlgCtrlID(window) == kFileProgressBar) {
    PostThreadMessageA(g_copying_thread, WM_QUIT, 0, 0);
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

TEST_F(ExtractEntryTest, QuitDuringACopyStopsItAfterAPiece) {
  WNDCLASSA window_class = {};
  window_class.lpfnWndProc = QuitOnProgress;
  window_class.lpszClassName = "ZtQuitOnProgress";
  RegisterClassA(&window_class);
  g_copying_thread = GetCurrentThreadId();
  MSG message;
  PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);  // the queue must exist before a post

  HWND window = nullptr;
  DWORD ui_thread = 0;
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::thread ui([&] {
    window = MakeBarsWindow("ZtQuitOnProgress");
    ui_thread = GetCurrentThreadId();
    SetEvent(ready);
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
  });
  WaitForSingleObject(ready, INFINITE);
  package_.progress_window.reset(window);

  const std::string target = destination_ / "large.bin";
  EXPECT_EQ(Extract(2, target), kFailed);
  const size_t written = test::ReadBytes(target).size();
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, kLarge.size());
  EXPECT_EQ(written % 65536, 0u);
  EXPECT_TRUE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));

  package_.progress_window.release();
  PostMessageA(window, WM_CLOSE, 0, 0);
  PostThreadMessageA(ui_thread, WM_QUIT, 0, 0);
  ui.join();
  CloseHandle(ready);
}

TEST_F(ExtractEntryTest, PostsPerFileAndOverallProgress) {
  HWND window = MakeBarsWindow("STATIC");
  package_.progress_window.reset(window);
  package_.bytes_done = 12;  // as after a.txt
  HWND file_bar = GetDlgItem(window, kFileProgressBar);
  HWND total_bar = GetDlgItem(window, kTotalProgressBar);
  const uint64_t total = package_.total_data_size();

  ASSERT_EQ(Extract(2, destination_ / "large.bin"), kOk);
  const std::vector<WPARAM> file = TakePositions(file_bar);
  const std::vector<WPARAM> overall = TakePositions(total_bar);
  ASSERT_EQ(file.size(), 257u);  // once before the copy, once per piece
  EXPECT_EQ(file.front(), 0u);
  EXPECT_EQ(file[128], 32768u);
  EXPECT_EQ(file.back(), 65536u);
  ASSERT_EQ(overall.size(), 257u);
  EXPECT_EQ(overall.front(), 12 * 65536 / total);
  EXPECT_EQ(overall.back(), (12 + uint64_t(kLarge.size())) * 65536 / total);

  // A zero-size entry leaves the file bar alone.
  ASSERT_EQ(Extract(1, destination_ / "empty.txt"), kOk);
  EXPECT_TRUE(TakePositions(file_bar).empty());
  EXPECT_EQ(TakePositions(total_bar).size(), 1u);
  DestroyWindow(window);
}

TEST_F(ExtractEntryTest, NothingLandsInTheOwnQueueOnceTheWindowIsGone) {
  HWND window = MakeBarsWindow("STATIC");
  DestroyWindow(window);
  package_.progress_window.reset(window);
  ASSERT_EQ(Extract(2, destination_ / "large.bin"), kOk);
  MSG message;
  EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) << "message " << message.message;
}

TEST(EnsureParentDirectories, CreatesEveryMissingLevelAndRefusesCutPaths) {
  TempFolder folder;
  EXPECT_EQ(EnsureParentDirectories((folder / "x\\y\\z\\f.bin").c_str()), kOk);
  EXPECT_TRUE(test::Attributes(folder / "x\\y\\z") & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_FALSE(test::Exists(folder / "x\\y\\z\\f.bin"));
  EXPECT_EQ(EnsureParentDirectories("C:\\f.bin"), kOk);

  const std::string too_long = folder / (std::string(kTextCapacity, 'd') + "\\f.bin");
  EXPECT_EQ(EnsureParentDirectories(too_long.c_str()), kFailed);
  EXPECT_EQ(EnsureFolder(too_long.c_str()), kFailed);
}

}  // namespace
}  // namespace zt
