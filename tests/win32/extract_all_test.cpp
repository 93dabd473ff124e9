// The extraction run with its real windows: the progress window on a
// user-interface thread, the run on a worker, the overwrite question
// answered by clicks from the test's thread.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <string.h>
#include <algorithm>
#include <string>
#include <vector>

#include "entry_name_cases.h"
#include "extract/extraction_run.h"
#include "install_stage.h"
#include "package/package.h"
#include "package/portable/crc32.h"
#include "package/portable/package_format.h"
#include "res/resource_ids.h"
#include "test_files.h"

namespace zt {
namespace {

using test::InstallStage;
using test::TempFolder;
namespace user = test::user;

constexpr uint64_t kTicksPerSecond = 10000000;
constexpr uint64_t kTicksPerDay = 86400 * kTicksPerSecond;

struct File {
  std::string name;
  std::string contents;
};

uint64_t Ticks(FILETIME time) { return uint64_t(time.dwHighDateTime) << 32 | time.dwLowDateTime; }
FILETIME FileTime(uint64_t ticks) { return {DWORD(ticks), DWORD(ticks >> 32)}; }

uint64_t WriteTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
  return Ticks(data.ftLastWriteTime);
}

void SetWriteTime(const std::string& path, uint64_t ticks) {
  HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  const FILETIME time = FileTime(ticks);
  EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &time));
  CloseHandle(file);
  EXPECT_EQ(WriteTime(path), ticks);
}

// A name of the shared table as a package stores it: '\' between folders.
// This file's literals are code page 932 already; '/' is never a second byte.
std::string Stored(const char* name) {
  std::string stored = name;
  for (char& c : stored) {
    if (c == '/') c = '\\';
  }
  return stored;
}

// The file name between the quotes of the question's first line.
std::string AskedName(HWND question) {
  const std::string line = user::Text(question, IDC_EXISTS_LINE);
  const size_t open = line.find('"');
  const size_t close = line.find('"', open + 1);
  return open == std::string::npos || close == std::string::npos ? line : line.substr(open + 1, close - open - 1);
}

class ExtractAllTest : public ::testing::Test {
 protected:
  void Open(Package& package, const std::vector<File>& files, const TempFolder&,
            test::Packing packing = test::Packing::kStored) {
    std::vector<PackageItem> items;
    std::vector<std::string> contents;
    for (const File& f : files) {
      items.push_back(test::Item(f.name, f.contents));
      contents.push_back(f.contents);
    }
    test::WritePackageFile(package_path_, items, contents, "MZ image", packing);
    ASSERT_EQ(package.OpenPackage(package_path_.c_str()), kOk);
    ASSERT_EQ(package.compressed(), packing == test::Packing::kCompressed);
  }

  TempFolder folder_;
  const std::string package_path_ = folder_ / "setup.exe";
};

TEST_F(ExtractAllTest, EachAnswerHoldsForOneFileOrForTheRestOfTheRun) {
  const std::vector<File> files = {
      {"older.txt", "new older"}, {"fresh.txt", "new fresh"},   {"newer.txt", "new newer"},
      {"equal.txt", "new equal"}, {"older2.txt", "new older2"},
  };
  const struct {
    const char* what;
    int choice;  // clicked first
    int button;  // clicked then; 0 for the close box
    const char* asked;  // each question: the file and the choice it opened with
    const char* written;
    uint32_t mode_after;
  } cases[] = {
      {"OK, overwrite", IDC_CHOICE_OVERWRITE, IDC_OVERWRITE_OK,
       "older.txt:0 newer.txt:0 equal.txt:0 older2.txt:0", "older fresh newer equal older2", OverwriteThis},
      {"OK, overwrite if newer", IDC_CHOICE_IF_NEWER, IDC_OVERWRITE_OK,
       "older.txt:0 newer.txt:1 equal.txt:1 older2.txt:1", "older fresh older2", OverwriteThisIfNewer},
      {"OK, do not overwrite", IDC_CHOICE_SKIP, IDC_OVERWRITE_OK,
       "older.txt:0 newer.txt:2 equal.txt:2 older2.txt:2", "fresh", SkipThis},
      {"all, overwrite", IDC_CHOICE_OVERWRITE, IDC_OVERWRITE_ALL, "older.txt:0", "older fresh newer equal older2",
       OverwriteAll},
      {"all, overwrite if newer", IDC_CHOICE_IF_NEWER, IDC_OVERWRITE_ALL, "older.txt:0", "older fresh older2",
       OverwriteAllIfNewer},
      {"all, do not overwrite", IDC_CHOICE_SKIP, IDC_OVERWRITE_ALL, "older.txt:0", "fresh", SkipAll},
      {"close box, whatever is checked", IDC_CHOICE_IF_NEWER, 0,
       "older.txt:0 newer.txt:2 equal.txt:2 older2.txt:2", "fresh", SkipThis},
  };
  for (const auto& c : cases) for (const test::Packing packing : {test::Packing::kStored, test::Packing::kCompressed}) {
    TempFolder destination;
    Package package;
    Open(package, files, destination, packing);
    const uint64_t entry_time = Ticks(package.begin()->last_write_time);
    const struct {
      const char* name;
      uint64_t time;
    } existing[] = {
        {"older.txt", entry_time - kTicksPerDay},
        {"newer.txt", entry_time + kTicksPerDay},
        {"equal.txt", entry_time},
        {"older2.txt", entry_time - 10 * kTicksPerSecond},
    };
    for (const auto& e : existing) {
      test::WriteBytes(destination / e.name, "old");
      SetWriteTime(destination / e.name, e.time);
    }

    InstallStage stage(package);
    stage.StartRun(destination.path());
    std::string asked;
    for (HWND question = nullptr; (question = user::AwaitQuestion(stage, question));) {
      asked += (asked.empty() ? "" : " ") + AskedName(question) + ":" + std::to_string(user::CheckedChoice(question));
      user::Click(question, c.choice);
      if (c.button) {
        user::Click(question, c.button);
      } else {
        user::Close(question);
      }
    }
    ASSERT_TRUE(stage.Finish()) << c.what;
    EXPECT_EQ(stage.result(), kOk) << c.what;
    EXPECT_EQ(asked, c.asked) << c.what;
    std::string written;
    for (const File& f : files) {
      if (test::ReadBytes(destination / f.name) == f.contents) {
        written += (written.empty() ? "" : " ") + f.name.substr(0, f.name.size() - 4);
      } else {
        EXPECT_EQ(test::ReadBytes(destination / f.name), "old") << c.what << ": " << f.name;
      }
    }
    EXPECT_EQ(written, c.written) << c.what;
    EXPECT_EQ(stage.run().overwrite_mode, c.mode_after) << c.what;
    EXPECT_TRUE(stage.leftovers().empty()) << c.what;
  }
}

// A user interface without windows whose question cannot be asked.
class QuestionlessUi final : public ExtractionUi {
 public:
  void RunStarted() override {}
  void RunEnded() override {}
  void ShowCount(uint32_t, uint32_t) override {}
  void ShowName(const char*) override {}
  uint32_t AskOverwrite(const OverwriteQuery& query) override {
    asked.push_back(query.Path);
    return QuestionFailed;
  }
  // The front end's cancel, handled once this many bytes were written.
  bool StopRequested() override { return stop_after_ && written_ >= stop_after_; }
  void ShowBytes(uint64_t, uint64_t, uint64_t run_written, uint64_t) override { written_ = run_written; }
  std::vector<std::string> asked;
  uint64_t stop_after_ = 0;

 private:
  uint64_t written_ = 0;
};

TEST_F(ExtractAllTest, QuestionThatCannotOpenKeepsThisAndEveryLaterFile) {
  TempFolder destination;
  Package package;
  Open(package, {{"a.txt", "new a"}, {"b.txt", "new b"}, {"c.txt", "new c"}}, destination);
  test::WriteBytes(destination / "a.txt", "old");
  test::WriteBytes(destination / "c.txt", "old");
  QuestionlessUi ui;
  ExtractionRun run(package, ui);
  EXPECT_EQ(run.ExtractAll(destination.path().c_str(), "ZTInstaller.cfg"), kOk);
  EXPECT_EQ(ui.asked, std::vector<std::string>{destination / "a.txt"});
  EXPECT_EQ(run.overwrite_mode, 0xFFFFFFFFu);
  EXPECT_EQ(test::ReadBytes(destination / "a.txt"), "old");
  EXPECT_EQ(test::ReadBytes(destination / "b.txt"), "new b");
  EXPECT_EQ(test::ReadBytes(destination / "c.txt"), "old");
}

// The front end's stop needs no quit in the queue: the run ends before the
// next piece, of a stored or a compressed package.
TEST_F(ExtractAllTest, StopRequestedByTheFrontEndEndsTheRunBeforeTheNextPiece) {
  const std::string large(1 << 20, 'x');
  for (const test::Packing packing : {test::Packing::kStored, test::Packing::kCompressed}) {
    TempFolder destination;
    Package package;
    Open(package, {{"large.bin", large}, {"after.txt", "after"}}, destination, packing);
    QuestionlessUi ui;
    ui.stop_after_ = 65536;
    ExtractionRun run(package, ui);
    EXPECT_EQ(run.ExtractAll(destination.path().c_str(), "ZTInstaller.cfg"), kFailed);
    EXPECT_EQ(test::ReadBytes(destination / "large.bin").size(), 65536u);
    EXPECT_FALSE(test::Exists(destination / "after.txt"));
    MSG message;
    EXPECT_FALSE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
  }
}

// The window shows the run at its timer's pace, so some reports may be
// passed over; what it shows comes in the run's order, and the last entry's
// title and name show before it hides.
TEST_F(ExtractAllTest, TitleCountsAllButTheSettingsFileAndTheLineShowsTheStoredName) {
  TempFolder destination;
  Package package;
  const std::string long_name = "long\\" + std::string(150, 'x') + ".txt";
  Open(package,
       {{"ZTInstaller.cfg", "[Preference]"},
        {"a.txt", "a"},
        {"sub\\ZTInstaller.cfg", "in a folder"},
        {"ztinstaller.CFG", "other case"},
        {"kept.txt", "new kept"},
        {"b.txt", "b"},
        {long_name, "long"}},
       destination);
  test::WriteBytes(destination / "kept.txt", "old");

  InstallStage stage(package);
  stage.run().overwrite_mode = SkipAll;
  stage.StartRun(destination.path());
  ASSERT_TRUE(stage.Finish());
  EXPECT_EQ(stage.result(), kOk);

  const std::vector<std::string> events = stage.Events();
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events.front(), "show");
  EXPECT_EQ(events.back(), "hide");
  const std::vector<std::string> titles = {"title:ファイルをコピー中 (1/7)", "title:ファイルをコピー中 (2/7)",
                                           "title:ファイルをコピー中 (3/7)", "title:ファイルをコピー中 (4/7)",
                                           "title:ファイルをコピー中 (5/7)"};
  const std::vector<std::string> names = {"name:a.txt", "name:sub\\ZTInstaller.cfg", "name:kept.txt", "name:b.txt"};
  size_t next_title = 0, next_name = 0;
  std::string last_name;
  for (size_t i = 1; i + 1 < events.size(); ++i) {
    const std::string& event = events[i];
    const bool is_title = event.rfind("title:", 0) == 0;
    const std::vector<std::string>& shown = is_title ? titles : names;
    size_t& next = is_title ? next_title : next_name;
    const auto found = std::find(shown.begin() + std::min(next, shown.size()), shown.end(), event);
    if (!is_title) last_name = event;
    if (!is_title && found == shown.end()) {
      next = shown.size() + 1;  // the long name, which must come last
      continue;
    }
    ASSERT_NE(found, shown.end()) << "out of order or unknown: " << event;
    next = size_t(found - shown.begin()) + 1;
  }
  EXPECT_EQ(next_title, titles.size());
  ASSERT_EQ(last_name.rfind("name:", 0), 0u) << last_name;
  const std::string shortened = last_name.substr(5);
  EXPECT_NE(shortened.find("..."), std::string::npos) << shortened;
  EXPECT_LT(shortened.size(), long_name.size());

  EXPECT_FALSE(test::Exists(destination / "ZTInstaller.cfg"));
  EXPECT_EQ(test::ReadBytes(destination / "sub\\ZTInstaller.cfg"), "in a folder");
  EXPECT_EQ(test::ReadBytes(destination / "kept.txt"), "old");
  EXPECT_EQ(test::ReadBytes(destination / long_name), "long");
  EXPECT_EQ(test::ReadBytes(destination / "b.txt"), "b");
  // Only what was written counts: not the settings file, not the kept file.
  EXPECT_EQ(stage.run().bytes_done, 1u + 11 + 4 + 1);
}

TEST_F(ExtractAllTest, PackageOfOnlyTheSettingsFileShowsAndHidesTheWindow) {
  TempFolder destination;
  Package package;
  Open(package, {{"ZTInstaller.cfg", "[Preference]"}}, destination);
  InstallStage stage(package);
  stage.StartRun(destination.path());
  ASSERT_TRUE(stage.Finish());
  EXPECT_EQ(stage.result(), kOk);
  EXPECT_EQ(stage.Events(), (std::vector<std::string>{"show", "hide"}));
  EXPECT_FALSE(test::Exists(destination / "ZTInstaller.cfg"));
}

TEST_F(ExtractAllTest, QuitWaitingBeforeTheRunStopsItWithNothingWritten) {
  TempFolder destination;
  Package package;
  Open(package, {{"a.txt", "a"}, {"b.txt", "b"}}, destination);
  InstallStage stage(package);
  stage.StartWorker([&] {
    PostQuitMessage(5);
    return stage.run().ExtractAll(destination.path().c_str(), "ZTInstaller.cfg");
  });
  ASSERT_TRUE(stage.Finish());
  EXPECT_EQ(stage.result(), kFailed);  // a run stopped short is no complete install
  EXPECT_FALSE(test::Exists(destination / "a.txt"));
  EXPECT_FALSE(test::Exists(destination / "b.txt"));
  EXPECT_TRUE(stage.quit_left());
  EXPECT_EQ(stage.quit_code(), 5u);
  EXPECT_EQ(stage.Events(), (std::vector<std::string>{"show", "hide"}));
}

TEST_F(ExtractAllTest, QuitWhileTheQuestionIsOpenLeavesTheFileAsItWasAndStops) {
  TempFolder destination;
  Package package;
  Open(package, {{"exists.txt", "new contents"}, {"later.txt", "later"}}, destination);
  const std::string existing = destination / "exists.txt";
  test::WriteBytes(existing, "old contents, longer than the entry");
  SetWriteTime(existing, 127177456290000000);

  InstallStage stage(package);
  stage.StartRun(destination.path());
  HWND question = user::AwaitQuestion(stage);
  ASSERT_NE(question, nullptr);
  PostThreadMessageA(stage.worker_thread_id(), WM_QUIT, 0, 0);  // as the close step does
  ASSERT_TRUE(stage.Finish());
  EXPECT_FALSE(IsWindow(question));
  EXPECT_EQ(stage.result(), kFailed);
  EXPECT_EQ(test::ReadBytes(existing), "old contents, longer than the entry");
  EXPECT_EQ(WriteTime(existing), 127177456290000000u);
  EXPECT_FALSE(test::Exists(destination / "later.txt"));
  EXPECT_TRUE(stage.quit_left());
  EXPECT_EQ(stage.run().overwrite_mode, OverwriteThis);  // the quit was no answer
}

const std::string kLarge(4 << 20, 'L');  // many pieces, and several blocks when compressed

TEST_F(ExtractAllTest, CancelDuringALargeEntryEndsTheWindowAtOnceAndTheRunWithFailure) {
  for (const test::Packing packing : {test::Packing::kStored, test::Packing::kCompressed}) {
  SCOPED_TRACE(packing == test::Packing::kStored ? "stored" : "compressed");
  TempFolder destination;
  Package package;
  Open(package, {{"large.bin", kLarge}, {"after.txt", "after"}}, destination, packing);
  InstallStage stage(package, InstallStage::OnCancel::kCloseStep);
  stage.HoldInsideAnEntry();
  stage.StartRun(destination.path());
  ASSERT_TRUE(stage.AwaitHeld());
  user::Click(stage.progress(), IDCANCEL);
  EXPECT_FALSE(IsWindow(stage.progress()));
  stage.Release();
  ASSERT_TRUE(stage.Finish());

  EXPECT_EQ(stage.result(), kFailed);
  EXPECT_LT(test::ReadBytes(destination / "large.bin").size(), kLarge.size());
  EXPECT_FALSE(test::Exists(destination / "after.txt"));
  EXPECT_EQ(stage.OwnerCommands(), std::vector<WPARAM>{IDCANCEL});
  EXPECT_FALSE(stage.owner_wait_timed_out());
  EXPECT_TRUE(stage.quit_left());
  EXPECT_TRUE(stage.leftovers().empty());
  }
}

// The user-interface thread waits for the worker without handling messages
// and sends no quit: the run goes on with its window gone. Were any call on
// that window still sent to the waiting thread, the two threads would wait
// on each other until the owner's wait runs out.
TEST_F(ExtractAllTest, AfterCancelCallsOnTheWindowNeitherWaitNorPostToTheWorker) {
  TempFolder destination;
  Package package;
  Open(package, {{"large.bin", kLarge}, {"a.txt", "a"}, {"b.txt", "b"}}, destination);
  test::WriteBytes(destination / "b.txt", "old");
  InstallStage stage(package, InstallStage::OnCancel::kWaitOnly);
  stage.run().overwrite_mode = OverwriteAll;
  stage.HoldInsideAnEntry();
  stage.StartRun(destination.path());
  ASSERT_TRUE(stage.AwaitHeld());
  user::Click(stage.progress(), IDCANCEL);
  EXPECT_FALSE(IsWindow(stage.progress()));
  stage.Release();
  ASSERT_TRUE(stage.Finish());

  EXPECT_FALSE(stage.owner_wait_timed_out());
  EXPECT_EQ(stage.result(), kOk);
  EXPECT_EQ(test::ReadBytes(destination / "large.bin").size(), kLarge.size());
  EXPECT_EQ(test::ReadBytes(destination / "b.txt"), "b");
  EXPECT_FALSE(stage.quit_left());
  EXPECT_TRUE(stage.leftovers().empty()) << "first message " << stage.leftovers().front();
}

TEST_F(ExtractAllTest, NameThatLeavesTheDestinationOrDoesNotFitStopsTheRun) {
  const std::string stray = "zt-stray-" + std::to_string(GetCurrentProcessId()) + ".txt";
  const std::string too_long = "deep\\" + std::string(120, 'd') + "\\" + std::string(120, 'f') + ".txt";
  const char* names[] = {"..\\", "\\", "C:", "sub\\..\\..\\"};
  for (const char* prefix : names) {
    TempFolder destination;
    Package package;
    const std::string bad = prefix + stray;
    Open(package, {{"a.txt", "a"}, {bad, "stray"}, {"b.txt", "b"}}, destination);
    InstallStage stage(package);
    stage.StartRun(destination.path());
    ASSERT_TRUE(stage.Finish());
    EXPECT_EQ(stage.result(), kFailed) << bad;
    EXPECT_TRUE(test::Exists(destination / "a.txt")) << bad;
    EXPECT_FALSE(test::Exists(destination / "b.txt")) << bad;
    const std::string parent = destination.path().substr(0, destination.path().rfind('\\'));
    EXPECT_FALSE(test::Exists(parent + "\\" + stray)) << bad;
    EXPECT_FALSE(test::Exists("C:\\" + stray)) << bad;
    EXPECT_EQ(stage.Events().back(), "hide") << bad;
  }

  // The names ztpack is tested with, from the same table: each that it
  // refuses stops the run here before anything is written for it (Windows
  // would change "x.txt." into "x.txt", or open "CONIN$" as a device).
  for (const test::NameCase& c : test::kNameCases) {
    const bool refused = c.problem != NameProblem::kNone;
    TempFolder destination;
    Package package;
    Open(package, {{"a.txt", "a"}, {Stored(c.source), "named"}, {"z.txt", "z"}}, destination);
    InstallStage stage(package);
    stage.StartRun(destination.path());
    ASSERT_TRUE(stage.Finish());
    EXPECT_EQ(stage.result(), refused ? kFailed : kOk) << c.source;
    EXPECT_EQ(test::FilesIn(destination.path()).size(), refused ? 1u : 3u) << c.source;
    EXPECT_EQ(test::Exists(destination / "z.txt"), !refused) << c.source;
  }

  TempFolder destination;
  Package package;
  Open(package, {{"a.txt", "a"}, {too_long, "long"}, {"b.txt", "b"}}, destination);
  ASSERT_GT(destination.path().size() + 1 + too_long.size(), 259u);
  InstallStage stage(package);
  stage.StartRun(destination.path());
  ASSERT_TRUE(stage.Finish());
  EXPECT_EQ(stage.result(), kFailed);
  EXPECT_FALSE(test::Exists(destination / "deep"));
  EXPECT_FALSE(test::Exists(destination / "b.txt"));
}

// Pseudo-random bytes, the same for a seed: what compression cannot shrink.
std::string RandomBytes(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    seed = seed * 1103515245 + 12345;
    c = char(seed >> 16);
  }
  return bytes;
}

// A compressed package as a vendor's would be: program code, text, data
// that does not compress, empty files, contents past one piece and past
// one block of the writer, and files the user keeps.
TEST_F(ExtractAllTest, CompressedPackageWritesEveryEntryByteForByteAndKeepsWhatTheUserKeeps) {
  std::string text;
  for (int i = 0; text.size() < (3 << 20); ++i) text += "line " + std::to_string(i) + " of the manual\r\n";
  const std::vector<File> files = {
      {"ZTInstaller.cfg", "[Preference]\r\n"},
      {"bin\\setup-stub.exe", test::ReadBytes(ZT_STUB_PATH)},
      {"docs\\manual.txt", text},
      {"data\\noise.bin", RandomBytes(600000, 7)},  // a whole block stored
      {"empty.txt", ""},
      {"kept.txt", "new kept"},
      {"data\\more.bin", RandomBytes(70000, 8) + text.substr(0, 70000)},
  };
  ASSERT_GT(files[1].contents.size(), 50000u);
  TempFolder destination;
  Package package;
  Open(package, files, destination, test::Packing::kCompressed);
  test::WriteBytes(destination / "kept.txt", "old");

  InstallStage stage(package);
  stage.run().overwrite_mode = SkipAll;
  stage.StartRun(destination.path());
  ASSERT_TRUE(stage.Finish());
  EXPECT_EQ(stage.result(), kOk);
  EXPECT_FALSE(test::Exists(destination / "ZTInstaller.cfg"));
  EXPECT_EQ(test::ReadBytes(destination / "kept.txt"), "old");
  for (const File& f : files) {
    if (f.name == "ZTInstaller.cfg" || f.name == "kept.txt") continue;
    EXPECT_TRUE(test::ReadBytes(destination / f.name) == f.contents) << f.name;
  }
  EXPECT_TRUE(test::Exists(destination / "empty.txt"));
}

// The package with one bit of its compressed contents flipped and its
// data CRC-32 made to match again, as if the damage had collided with it:
// the package opens, and only the blocks' own CRC-32s can tell.
void DamageCompressedContents(const std::string& path) {
  std::string file = test::ReadBytes(path);
  uint8_t bytes[kTrailerSize];
  memcpy(bytes, &file[file.size() - kTrailerSize], kTrailerSize);
  PackageHeader header = DecodeTrailer(bytes);
  const size_t header_at = file.size() - kTrailerSize - size_t(header.data_size) - header.directory_size - kHeaderSize;
  const size_t data_at = header_at + kHeaderSize + header.directory_size;
  file[data_at + size_t(header.data_size) - 40] ^= 0x10;  // in the last block, of LZMA
  header.data_crc32 = Crc32(reinterpret_cast<const uint8_t*>(&file[data_at]), size_t(header.data_size));
  uint8_t encoded[kHeaderSize];
  EncodeHeader(header, encoded);
  memcpy(&file[header_at], encoded, kHeaderSize);
  EncodeTrailer(header, bytes);
  memcpy(&file[file.size() - kTrailerSize], bytes, kTrailerSize);
  test::WriteBytes(path, file);
}

// Every unpacked byte passes its check before the run succeeds, the bytes
// of files the user kept included.
TEST_F(ExtractAllTest, DamagedCompressedBlockFailsTheRunEvenWhenItsFilesAreKept) {
  std::string text;
  for (int i = 0; text.size() < 200000; ++i) text += "row " + std::to_string(i) + "\r\n";
  for (const bool keep_all : {false, true}) {
    TempFolder destination;
    const std::vector<File> files = {{"a.txt", text}, {"b.txt", text.substr(1000)}};
    {
      Package undamaged;
      Open(undamaged, files, destination, test::Packing::kCompressed);
    }
    DamageCompressedContents(package_path_);
    Package package;
    ASSERT_EQ(package.OpenPackage(package_path_.c_str()), kOk) << "the damage must pass the package's own checks";
    if (keep_all) {
      for (const File& f : files) test::WriteBytes(destination / f.name, "old");
    }
    InstallStage stage(package);
    stage.run().overwrite_mode = SkipAll;
    stage.StartRun(destination.path());
    ASSERT_TRUE(stage.Finish());
    EXPECT_EQ(stage.result(), kFailed) << (keep_all ? "all kept" : "all new");
    EXPECT_EQ(stage.Events().back(), "hide");
  }
}

}  // namespace
}  // namespace zt
