// The destination dialog in this process, with the platform's folder
// browser answered from a second thread as a person would.
#include "frontend/destination_dialog.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "child_process.h"
#include "res/resource_ids.h"

namespace zt {
namespace {

BOOL CALLBACK FindTree(HWND window, LPARAM found) {
  char class_name[32] = {};
  GetClassNameA(window, class_name, sizeof class_name);
  if (lstrcmpiA(class_name, WC_TREEVIEWA) != 0) return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

// True once the browser has filled its tree: OK then accepts a folder.
bool TreeFilled(HWND browser) {
  HWND tree = nullptr;
  EnumChildWindows(browser, FindTree, LPARAM(&tree));
  return tree && SendMessageA(tree, TVM_GETCOUNT, 0, 0) > 0;
}

// Opens the browser from the dialog and accepts the folder it proposes;
// returns the edit box's text afterwards.
std::string BrowseAndAccept(HWND dialog) {
  std::thread user([dialog, thread = GetCurrentThreadId()] {
    for (int i = 0; i < 3000; ++i) {
      HWND browser = test::FindThreadDialog(thread, dialog);
      // Without a tree after all that time, OK still ends the browser, so
      // that the test fails instead of waiting for ever.
      if (browser && (TreeFilled(browser) || i >= 2000)) {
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
