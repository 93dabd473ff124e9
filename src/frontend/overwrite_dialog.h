// The question asked before an existing file is replaced (dialog 101).
#pragma once

#include <windows.h>
#include <stdint.h>

#include "extract/overwrite.h"

namespace zt {

// Asks modally on the calling thread. The answer as an OverwriteMode: 0 to
// 2 from OK, 3 to 5 from the button for all later files, 2 from Cancel;
// QuestionFailed when the dialog cannot be shown or its owner is gone.
uint32_t AskOverwrite(HWND owner, const OverwriteQuery& query);

}  // namespace zt
