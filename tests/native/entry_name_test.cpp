// The one rule for stored names, which the installer and ztpack share.
#include "package/portable/entry_name.h"

#include <gtest/gtest.h>

#include <string>

namespace zt {
namespace {

// A lead-byte test that reports no byte as starting a double-byte character, so every byte is read
// on its own; it shows that the CP932 test is what changes the outcome.
bool NoLeadByte(unsigned char) { return false; }

// FindNameProblem must return the listed problem and IsContainedEntryName must accept exactly the
// names whose problem is kNone. CONSOLE.txt, COM10 and conin$x pass while con.txt, aux .txt and
// conin$.txt fail, so a device name counts only as the whole part before the extension, with
// blanks before the dot ignored. Where two rules could apply, as for "COM9 ", the table fixes
// which problem is named.
TEST(EntryName, RefusesNamesThatLeaveTheFolderOrThatWindowsWouldChange) {
  using P = NameProblem;
  const struct {
    const char* name;
    NameProblem problem;
  } cases[] = {
      {"a.txt", P::kNone},
      {"sub\\deeper\\a.txt", P::kNone},
      {"sub/a.txt", P::kNone},
      {"a..b", P::kNone},
      {"..a", P::kNone},
      {".profile", P::kNone},
      {"CONSOLE.txt", P::kNone},
      {"COM10", P::kNone},
      {"nul_device.txt", P::kNone},
      {"conin$x", P::kNone},
      {"", P::kEmpty},
      {"sub\\\\a.txt", P::kEmpty},
      {"sub\\", P::kEmpty},
      {"\\evil.txt", P::kLeadingSeparator},
      {"/evil.txt", P::kLeadingSeparator},
      {"\\\\server\\share\\evil.txt", P::kLeadingSeparator},
      {"C:\\evil.txt", P::kDriveOrStream},
      {"C:evil.txt", P::kDriveOrStream},
      {"a.txt:stream", P::kDriveOrStream},
      {"..", P::kDotsOnly},
      {"..\\evil.txt", P::kDotsOnly},
      {"sub\\..\\..\\evil.txt", P::kDotsOnly},
      {"sub/../../evil.txt", P::kDotsOnly},
      {".\\a.txt", P::kDotsOnly},
      {"...\\a.txt", P::kDotsOnly},
      {". .\\a.txt", P::kDotsOnly},
      {"sub\\.. ", P::kDotsOnly},
      {"x.txt.", P::kTrailingDotOrBlank},
      {"x.txt ", P::kTrailingDotOrBlank},
      {"dir.\\a.txt", P::kTrailingDotOrBlank},
      {"COM9 ", P::kTrailingDotOrBlank},
      {"a|b.txt", P::kReservedCharacter},
      {"what?.txt", P::kReservedCharacter},
      {"*.txt", P::kReservedCharacter},
      {"\"q\".txt", P::kReservedCharacter},
      {"tab\there", P::kReservedCharacter},
      {"CON", P::kDeviceName},
      {"con.txt", P::kDeviceName},
      {"sub\\NUL", P::kDeviceName},
      {"LPT1.log", P::kDeviceName},
      {"aux .txt", P::kDeviceName},
      {"CONIN$", P::kDeviceName},
      {"conin$.txt", P::kDeviceName},
      {"CONOUT$", P::kDeviceName},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindNameProblem(c.name, IsCp932LeadByte), c.problem) << c.name;
    EXPECT_EQ(IsContainedEntryName(c.name, IsCp932LeadByte), c.problem == P::kNone) << c.name;
  }
}

// 0x83 is a CP932 lead byte, so a 0x5C right after it belongs to the same character and does not
// split the path.
TEST(EntryName, SecondBytesOfDoubleByteCharactersAreNoSeparatorsNorReserved) {
  const std::string so = "\x83\x5C";  // ソ
  EXPECT_TRUE(IsContainedEntryName(so.c_str(), IsCp932LeadByte));
  EXPECT_TRUE(IsContainedEntryName(("sub\\" + so + ".txt").c_str(), IsCp932LeadByte));
  EXPECT_TRUE(IsContainedEntryName((so + "\\a.txt").c_str(), IsCp932LeadByte));
  EXPECT_TRUE(IsContainedEntryName("\x83\x7C.txt", IsCp932LeadByte));  // ポ: its second byte is '|'
  // A real ".." component after such a character is still found.
  EXPECT_FALSE(IsContainedEntryName((so + "\\..\\a.txt").c_str(), IsCp932LeadByte));
  // Where 0x83 starts no character, 0x5C separates: an empty folder name.
  EXPECT_FALSE(IsContainedEntryName((so + "\\a.txt").c_str(), NoLeadByte));
  // A lead byte cannot hide a '.' or a '/' that follows it.
  EXPECT_FALSE(IsContainedEntryName("\x83/..\\a.txt", IsCp932LeadByte));
}

}  // namespace
}  // namespace zt
