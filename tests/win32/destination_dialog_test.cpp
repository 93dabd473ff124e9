// The destination dialog in this process, with the platform's folder
// browser answered from a second thread as a person would.
#include "frontend/destination_dialog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "child_process.h"
#include "res/resource_ids.h"

namespace zt {
namespace {

// Opens the browser from the dialog and accepts the folder it proposes;
// returns the edit box's text afterwards.
std::string BrowseAndAccept(HWND dialog) {
  std::thread user([dialog, thread = GetCurrentThreadId()] {
    for (int i = 0; i < 3000; ++i) {
      if (HWND browser = test::FindThreadDialog(thread, dialog)) {
        Sleep(200);  // let it fill its tree
        test::Click(browser, IDOK);
        return;
      }
      Sleep(10);
    }
  });
  SendMessageA(dialog, WM_COMMAND, IDC_BROWSE, 0);
  user.join();
  char text[kTextCapacity] = {};
  GetDlgItemTextA(dialog, IDC_DESTINATION, text, sizeof text);
  return text;
}

TEST(DestinationDialog, PickedFolderGetsTheSuffixAgain) {
  auto context = std::make_unique<InstallContext>();
  lstrcpyA(context->Settings.WindowTitle, "Test Setup");
  lstrcpyA(context->Settings.Destination, "C:\\Program Files\\Tool");
  HWND dialog = CreateDestinationDialog(*context);
  ASSERT_NE(dialog, nullptr);
  char text[kTextCapacity] = {};
  GetDlgItemTextA(dialog, IDC_DESTINATION, text, sizeof text);
  EXPECT_STREQ(text, "C:\\Program Files\\Tool");
  EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_CREATE_SHORTCUTS), UINT(BST_UNCHECKED));

  const std::string plain = BrowseAndAccept(dialog);
  ASSERT_FALSE(plain.empty());
  ASSERT_NE(plain, "C:\\Program Files\\Tool") << "the browser gave no folder";
  lstrcpyA(context->Settings.DestinationSuffix, "\\Tool");
  EXPECT_EQ(BrowseAndAccept(dialog), plain + "\\Tool");

  DestroyWindow(dialog);
  MSG message;
  EXPECT_TRUE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));  // its end ends the loop
}

}  // namespace
}  // namespace zt
