// The progress window as created for an install, and the overwrite
// question's texts, read from the real windows.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extract/overwrite.h"
#include "frontend/overwrite_dialog.h"
#include "frontend/portable/ui_texts.h"
#include "frontend/progress_window.h"
#include "install_stage.h"
#include "package/package.h"
#include "res/resource_ids.h"

namespace zt {
namespace {

using test::InstallStage;
namespace user = test::user;

std::string WindowText(HWND window) {
  char text[4096] = {};
  GetWindowTextA(window, text, sizeof text);
  return text;
}

BOOL CALLBACK CountDialogs(HWND window, LPARAM lparam) {
  char class_name[16] = {};
  GetClassNameA(window, class_name, sizeof class_name);
  if (lstrcmpA(class_name, "#32770") == 0) ++*reinterpret_cast<int*>(lparam);
  return TRUE;
}

TEST(ProgressWindow, StartsHiddenWithBlueBarsOnWhiteFrom0To65535) {
  Package package;
  InstallStage stage(package);
  HWND window = stage.progress();
  ASSERT_TRUE(IsWindow(window));
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_EQ(stage.progress_window().owner(), stage.owner());
  EXPECT_EQ(GetPropA(window, "ztarcdata"), HANDLE(&stage.progress_window()));
  EXPECT_EQ(WindowText(window), "ファイルをコピー中");
  EXPECT_EQ(WindowText(GetDlgItem(window, IDC_CURRENT_NAME)), "現在のファイル名");
  EXPECT_EQ(WindowText(GetDlgItem(window, IDCANCEL)), "ｷｬﾝｾﾙ");
  for (int id : {IDC_FILE_PROGRESS, IDC_TOTAL_PROGRESS}) {
    HWND bar = GetDlgItem(window, id);
    PBRANGE range = {};
    SendMessageA(bar, PBM_GETRANGE, TRUE, LPARAM(&range));
    EXPECT_EQ(range.iLow, 0) << id;
    EXPECT_EQ(range.iHigh, 65535) << id;
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 0) << id;
    EXPECT_EQ(COLORREF(SendMessageA(bar, PBM_GETBARCOLOR, 0, 0)), RGB(0, 0, 255)) << id;
    EXPECT_EQ(COLORREF(SendMessageA(bar, PBM_GETBKCOLOR, 0, 0)), RGB(255, 255, 255)) << id;
  }

  // A second window for the same install is refused.
  EXPECT_EQ(stage.progress_window().Create(stage.owner()), kFailed);
  EXPECT_EQ(stage.progress_window().window(), window);
  int dialogs = 0;
  EnumThreadWindows(GetWindowThreadProcessId(window, nullptr), CountDialogs, LPARAM(&dialogs));
  EXPECT_EQ(dialogs, 1);
}

// Handles what comes to this thread for a while, as the window's thread
// would; the messages other than the window's timer and paint among it.
std::vector<UINT> HandleMessages(DWORD milliseconds) {
  std::vector<UINT> others;
  const DWORD start = GetTickCount();
  do {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message != WM_TIMER && message.message != WM_PAINT) others.push_back(message.message);
      DispatchMessageA(&message);
    }
    Sleep(5);
  } while (GetTickCount() - start < milliseconds);
  return others;
}

LRESULT Position(HWND window, int bar) { return SendDlgItemMessageA(window, bar, PBM_GETPOS, 0, 0); }

DWORD WINAPI ReportThousandFiles(void* argument) {
  ProgressWindow& progress = *static_cast<ProgressWindow*>(argument);
  for (uint64_t i = 1; i <= 1000; ++i) {
    progress.ShowCount(uint32_t(i), 2000);
    progress.ShowName(("sub\\file" + std::to_string(i) + ".txt").c_str());
    progress.ShowBytes(i << 16, 2000 << 16, (12 + i) << 16, 4000 << 16);
  }
  return 0;
}

// The run reports from its worker while the window's thread handles
// nothing: were any report sent to the window, the worker would wait for
// this thread and the wait below would run out. Nothing waits in the queue
// either; the window's timer shows the latest of each report.
TEST(ProgressWindow, ReportsNeverWaitForTheWindowAndItsTimerShowsTheLatest) {
  ProgressWindow progress;
  ASSERT_EQ(progress.Create(nullptr), kOk);
  HWND window = progress.window();
  HandleMessages(0);

  HANDLE worker = CreateThread(nullptr, 0, ReportThousandFiles, &progress, 0, nullptr);
  ASSERT_NE(worker, nullptr);
  const DWORD waited = WaitForSingleObject(worker, 10000);
  EXPECT_EQ(waited, WAIT_OBJECT_0) << "a report waited for the window's thread";
  EXPECT_EQ(HandleMessages(200), std::vector<UINT>{});
  WaitForSingleObject(worker, INFINITE);
  CloseHandle(worker);
  EXPECT_EQ(WindowText(window), "ファイルをコピー中 (1000/2000)");
  EXPECT_EQ(WindowText(GetDlgItem(window, IDC_CURRENT_NAME)), "sub\\file1000.txt");
  EXPECT_EQ(Position(window, IDC_FILE_PROGRESS), 32768);
  EXPECT_EQ(Position(window, IDC_TOTAL_PROGRESS), 1012 * 65536 / 4000);

  progress.ShowBytes(5, 5, 100, 100);
  progress.Refresh();
  EXPECT_EQ(Position(window, IDC_FILE_PROGRESS), 65535);  // a finished file reads 65536, the bar's end
  EXPECT_EQ(Position(window, IDC_TOTAL_PROGRESS), 65535);
  // A zero-size entry leaves the file bar alone; an empty run the other.
  progress.ShowBytes(0, 0, 7, 10);
  progress.Refresh();
  EXPECT_EQ(Position(window, IDC_FILE_PROGRESS), 65535);
  EXPECT_EQ(Position(window, IDC_TOTAL_PROGRESS), 7 * 65536 / 10);
  progress.ShowBytes(1, 4, 0, 0);
  progress.Refresh();
  EXPECT_EQ(Position(window, IDC_FILE_PROGRESS), 16384);
  EXPECT_EQ(Position(window, IDC_TOTAL_PROGRESS), 7 * 65536 / 10);

  // Once the window is gone, nothing lands in the reporting thread's queue.
  DestroyWindow(window);
  progress.ShowCount(1, 1);
  progress.ShowBytes(1, 2, 3, 4);
  progress.RunEnded();
  MSG message;
  EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) << "message " << message.message;
}

FILETIME FileTime(uint64_t ticks) { return {DWORD(ticks), DWORD(ticks >> 32)}; }

// For an owner that is gone the platform would show nothing and return 0,
// which reads as "overwrite".
TEST(OverwriteQuestion, OwnerThatIsGoneMeansTheQuestionFailed) {
  HWND gone = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  DestroyWindow(gone);
  const OverwriteQuery query = {OverwriteThis, "C:\\a.txt", FileTime(0), 1, FileTime(0), 2};
  EXPECT_EQ(AskOverwrite(gone, query), uint32_t(QuestionFailed));
}

TEST(OverwriteQuestion, ShowsTheNameSizesUtcDatesAndTheIconOfTheExtension) {
  const struct {
    const char* path;
    uint64_t existing_size, entry_size;
    const char* name_line;
    const char* existing_size_line;
    const char* entry_size_line;
    int icon;
  } cases[] = {
      {"C:\\dest\\sub\\Index.HTML", 0, 999, "ファイル \"Index.HTML\" は既に存在します。", "0 バイト", "999 バイト",
       IDI_WEB_PAGE},
      {"C:\\dest.txt\\README", 1000, 1234567, "ファイル \"README\" は既に存在します。", "1,000 バイト",
       "1,234,567 バイト", IDI_DOCUMENT},
      {"C:\\dest\\notes.v2.TxT", 5, 6, "ファイル \"notes.v2.TxT\" は既に存在します。", "5 バイト", "6 バイト",
       IDI_TEXT},
  };
  const uint64_t existing_time = 127177456290000000;  // 2004-01-05 03:07:09 UTC
  const uint64_t entry_time = 125963423990000000;     // 2000-02-29 23:59:59 UTC
  for (const auto& c : cases) {
    Package package;
    InstallStage stage(package);
    stage.StartWorker([&] {
      return stage.run().DecideOverwrite(c.path, FileTime(existing_time), c.existing_size, FileTime(entry_time),
                                     c.entry_size);
    });
    HWND question = user::AwaitQuestion(stage);
    ASSERT_NE(question, nullptr) << c.path;
    EXPECT_EQ(WindowText(question), "ファイル上書きの確認");
    EXPECT_EQ(user::Text(question, IDC_EXISTS_LINE), c.name_line);
    EXPECT_EQ(user::Text(question, IDC_EXISTING_SIZE), c.existing_size_line);
    EXPECT_EQ(user::Text(question, IDC_EXISTING_DATE), "2004年01月05日 月曜日、03:07:09");
    EXPECT_EQ(user::Text(question, IDC_ENTRY_SIZE), c.entry_size_line);
    EXPECT_EQ(user::Text(question, IDC_ENTRY_DATE), "2000年02月29日 火曜日、23:59:59");
    const HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(c.icon));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(HICON(SendDlgItemMessageA(question, IDC_EXISTING_ICON, STM_GETICON, 0, 0)), icon) << c.path;
    EXPECT_EQ(HICON(SendDlgItemMessageA(question, IDC_ENTRY_ICON, STM_GETICON, 0, 0)), icon) << c.path;
    EXPECT_EQ(user::CheckedChoice(question), 0);
    GUITHREADINFO focus = {};
    focus.cbSize = sizeof focus;
    GetGUIThreadInfo(stage.worker_thread_id(), &focus);
    EXPECT_EQ(focus.hwndFocus, GetDlgItem(question, IDC_CHOICE_OVERWRITE));
    EXPECT_EQ(GetPropA(question, "queryoverwritedata") != nullptr, true);

    // Escape: the answer is "do not overwrite", for this file only.
    PostMessageA(focus.hwndFocus, WM_KEYDOWN, VK_ESCAPE, 0);
    ASSERT_TRUE(stage.Finish());
    EXPECT_EQ(stage.result(), 0);
    EXPECT_EQ(stage.run().overwrite_mode, SkipThis);
  }
}

// The question's dates come from our own calendar arithmetic, which also
// covers the times the platform refuses; where it has an answer, they agree.
TEST(OverwriteQuestion, DatesAgreeWithThePlatformsCalendar) {
  uint64_t ticks = 0x0123456789ABCDEF;
  for (int i = 0; i < 20000; ++i) {
    ticks = ticks * 6364136223846793005ull + 1442695040888963407ull;  // any value below 2^63
    const uint64_t value = i < 2 ? (i ? 0x7FFFFFFFFFFFFFFF : 0) : ticks >> 1;
    const FILETIME time = FileTime(value);
    SYSTEMTIME expected = {};
    ASSERT_TRUE(FileTimeToSystemTime(&time, &expected)) << value;
    const CalendarTime actual = CalendarFromFileTime(value);
    ASSERT_EQ(actual.year, expected.wYear) << value;
    ASSERT_EQ(actual.month, expected.wMonth) << value;
    ASSERT_EQ(actual.day, expected.wDay) << value;
    ASSERT_EQ(actual.weekday, expected.wDayOfWeek) << value;
    ASSERT_EQ(actual.hour, expected.wHour) << value;
    ASSERT_EQ(actual.minute, expected.wMinute) << value;
    ASSERT_EQ(actual.second, expected.wSecond) << value;
  }
}

}  // namespace
}  // namespace zt
