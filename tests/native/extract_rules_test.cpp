/*
 * Table tests for two helpers of the extractor: MergeAttributes, which gives a file's attributes
 * from the entry and from what was on disk before, and ProgressPosition, which scales bytes done
 * against a total to a position from 0 to 65536.
 */
#include "extract/portable/extract_rules.h"

#include <gtest/gtest.h>

namespace zt {
namespace {

TEST(MergeAttributes, FollowsTheEntryButKeepsReadOnlyAndForeignBits) {
  // From the cases: a new file gets entry & 0x1A7, so 0xFFFFFFFF gives 0x1A7; an existing file
  // keeps read-only (0x01) and any old bit outside 0x1A7, so old 0x2001 with entry 0x02 gives
  // 0x2003.
  struct Case {
    const char* what;
    bool existed;
    uint32_t old_attributes, entry, expected;
  } cases[] = {
      {"new file takes the entry's bits within the mask", false, 0, 0xFFFFFFFF, 0x1A7},
      {"new file, archive", false, 0, 0x20, 0x20},
      {"existing hidden file made visible", true, 0x22, 0x20, 0x20},
      {"existing read-only file stays read-only", true, 0x21, 0x20, 0x21},
      {"existing read-only file takes hidden and system", true, 0x01, 0x26, 0x27},
      {"bit outside the mask (not content indexed) stays", true, 0x2020, 0x01, 0x2001},
      {"read-only file keeps a foreign bit too", true, 0x2001, 0x02, 0x2003},
      {"normal on an existing file is replaced", true, 0x80, 0x20, 0x20},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MergeAttributes(c.existed, c.old_attributes, c.entry), c.expected) << c.what;
  }
}

TEST(ProgressPosition, ScalesTo65536AndNeverWraps) {
  EXPECT_EQ(ProgressPosition(0, 100), 0u);
  EXPECT_EQ(ProgressPosition(50, 100), 32768u);
  EXPECT_EQ(ProgressPosition(100, 100), 65536u);  // a finished file reads one past the range's top
  EXPECT_EQ(ProgressPosition(1, 3), 21845u);      // truncates
  EXPECT_EQ(ProgressPosition(5, 0), 0u);
  const uint64_t huge = ~uint64_t(0) / 2;         // done * 65536 would wrap
  EXPECT_EQ(ProgressPosition(huge, huge), 65536u);
  // (2^62 - 1) / (2^63 - 1) is just under a half, so truncation gives 32767 and not 32768.
  EXPECT_EQ(ProgressPosition(huge / 2, huge), 32767u);
}

}  // namespace
}  // namespace zt
