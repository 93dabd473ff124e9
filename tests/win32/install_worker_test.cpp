// The install worker's start and stop as the destination dialog runs them.
#include "frontend/install_worker.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <thread>

#include "child_process.h"
#include "test_files.h"

namespace zt {
namespace {

using test::TempFolder;

// The worker's overwrite question is owned by a window of the stopping
// thread, and ending it sends to that window: a close step that only waits
// for the worker would wait for ever.
TEST(InstallWorker, StopServesTheQuestionThatTheWorkerOwnsByThisThreadsWindow) {
  TempFolder folder;
  const std::string destination = folder / "dest";
  CreateDirectoryA(destination.c_str(), nullptr);
  test::WriteBytes(destination + "\\a.txt", "old");
  test::WritePackageFile(folder / "setup.exe", {test::Item("a.txt", "new")}, {"new"});

  auto context = std::make_unique<InstallContext>();
  ASSERT_EQ(context->Package.OpenPackage((folder / "setup.exe").c_str()), kOk);
  lstrcpyA(context->Settings.Destination, destination.c_str());
  HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  context->DestinationDialogWindow = owner;
  ASSERT_EQ(context->Progress.Create(owner), kOk);
  ASSERT_EQ(StartInstallWorker(*context), kOk);

  // Until the question is up, this thread serves its windows as a message
  // loop would.
  HWND question = nullptr;
  for (const DWORD start = GetTickCount(); !question && GetTickCount() - start < 30000;) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    question = test::FindThreadDialog(context->WorkerThreadId);
    if (!question) MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  ASSERT_NE(question, nullptr);

  HANDLE stopped = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::thread watchdog([stopped] {
    if (WaitForSingleObject(stopped, 30000) == WAIT_TIMEOUT) {
      std::fprintf(stderr, "the stop and the worker wait on each other\n");
      ExitProcess(3);
    }
  });
  StopInstallWorker(*context);
  SetEvent(stopped);
  watchdog.join();
  CloseHandle(stopped);

  EXPECT_FALSE(context->WorkerThread);
  EXPECT_FALSE(IsWindow(question));
  EXPECT_EQ(test::ReadBytes(destination + "\\a.txt"), "old");
  context->Progress.Destroy();
  DestroyWindow(owner);
}

}  // namespace
}  // namespace zt
