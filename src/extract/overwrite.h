// The overwrite policy of an extraction run: the user's last answer to the
// question, which is also the rule for the next file that already exists.
#pragma once

#include <windows.h>
#include <stdint.h>

namespace zt {

// Answers 0 to 2 are for one file and bring the question back, with the
// same answer preselected; 3 to 5 hold for the rest of the run. Any other
// value, such as -1 from a question that could not be shown, keeps every
// existing file without asking.
enum OverwriteMode : uint32_t {
  OverwriteThis = 0,
  OverwriteThisIfNewer = 1,
  SkipThis = 2,
  OverwriteAll = 3,
  OverwriteAllIfNewer = 4,
  SkipAll = 5,
  QuestionFailed = 0xFFFFFFFF,  // what DialogBoxParamA's -1 becomes
};

// What the question shows; it lives in the asking frame while the dialog runs.
struct OverwriteQuery {
  uint32_t Mode;     // 0, 1 or 2: the answer to preselect
  const char* Path;  // the whole target path
  FILETIME ExistingTime;  // UTC
  uint64_t ExistingSize;
  FILETIME EntryTime;  // UTC
  uint64_t EntrySize;
};

}  // namespace zt
