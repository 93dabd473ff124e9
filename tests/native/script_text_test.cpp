// The uninstall script's texts, built whole however long they grow.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "register/portable/script_text.h"

namespace zt {
namespace {

std::string Text(const TextBuilder& b) {
  // Checking ok() first means a builder that failed somewhere fails the test, not just its
  // comparison.
  EXPECT_TRUE(b.ok());
  // Taken by size() rather than up to the first zero byte, so the whole built text is compared.
  return std::string(b.c_str(), b.size());
}

TEST(ScriptText, ListsOfTheWorkedExample) {
  TextBuilder deletes, sources;
  AppendFileLines("app.exe", &deletes, &sources);
  AppendFileLines("readme.txt", &deletes, &sources);
  AppendScriptLines("install.inf", &deletes, &sources);
  // File lines carry a space before the comma and before "= 1", the script's line does not; every
  // line ends in CRLF and lines keep the order they were appended in.
  EXPECT_EQ(Text(deletes), "app.exe ,DELFLG_IN_USE1\r\nreadme.txt ,DELFLG_IN_USE1\r\ninstall.inf,DELFLG_IN_USE1\r\n");
  EXPECT_EQ(Text(sources), "app.exe = 1\r\nreadme.txt = 1\r\ninstall.inf= 1\r\n");
}

TEST(ScriptText, GroupEntriesOfTheWorkedExample) {
  TextBuilder add, remove;
  AppendGroupEntries(1, "Tools", "My Tool", "C:\\Apps\\Tool\\tool.exe", "C:\\Apps\\Tool\\", &add, &remove);
  // Each field inside the quoted record has its quotes doubled; the target path appears twice,
  // then two empty fields, then the working folder, and the record ends with a comma inside the
  // quotes.
  EXPECT_EQ(Text(add),
            "setup.ini,progman.groups,,\"group1=Tools\"\r\n"
            "setup.ini,group1,,\"\"\"My Tool\"\",\"\"C:\\Apps\\Tool\\tool.exe\"\",\"\"C:\\Apps\\Tool\\tool.exe\"\",,,"
            "\"\"C:\\Apps\\Tool\\\"\",\"\r\n");
  EXPECT_EQ(Text(remove), "setup.ini,progman.groups,,\"group1=Tools\"\r\nsetup.ini,group1,,\"My Tool\"\r\n");
}

TEST(ScriptText, EveryShortcutHasItsOwnGroupNumber) {
  TextBuilder add, remove;
  // An empty group name still gives "group9=", and the number is written as given, so 9 and 10
  // each get their own pair of lines.
  AppendGroupEntries(9, "", "A", "t", "w", &add, &remove);
  AppendGroupEntries(10, "", "B", "t", "w", &add, &remove);
  EXPECT_EQ(Text(remove),
            "setup.ini,progman.groups,,\"group9=\"\r\nsetup.ini,group9,,\"A\"\r\n"
            "setup.ini,progman.groups,,\"group10=\"\r\nsetup.ini,group10,,\"B\"\r\n");
  // Only the start of the second add record is checked: its group number and its doubled-quoted
  // name.
  EXPECT_NE(Text(add).find("setup.ini,group10,,\"\"\"B\"\""), std::string::npos);
}

TEST(ScriptText, FillTemplateCopiesValuesAsTheyAre) {
  const struct {
    const char* format;
    std::vector<const char*> values;
    bool ok;
    const char* result;
  } cases[] = {
      {"[%s] %%X%% \"%s\"\r\n", {"50% \"off\" %s %d", ""}, true, "[50% \"off\" %s %d] %X% \"\"\r\n"},
      {"no values", {}, true, "no values"},
      {"%s and %s", {"one"}, false, nullptr},       // a value short
      {"%s", {"one", "two"}, false, nullptr},       // a value left over
      {"%d", {"1"}, false, nullptr},                // only %s and %% are ours
      {"ends in %", {}, false, nullptr},
  };
  for (const auto& c : cases) {
    TextBuilder out;
    EXPECT_EQ(FillTemplate(c.format, strlen(c.format), c.values.data(), c.values.size(), &out), c.ok) << c.format;
    // The output is compared only when the fill succeeds.
    if (c.ok) {
      EXPECT_EQ(Text(out), c.result) << c.format;
    }
  }
}

// The platform's formatting stops at 1024 bytes; these texts must not.
TEST(ScriptText, LongValuesAreNeverCut) {
  const std::string name(5000, 'n');
  const std::string path = "C:\\" + std::string(3000, 'p') + "\\x.inf";
  TextBuilder format_out, key, display, command, add, remove;
  const char* values[] = {name.c_str()};
  ASSERT_TRUE(FillTemplate("<%s>", 4, values, 1, &format_out));
  EXPECT_EQ(Text(format_out), "<" + name + ">");
  AppendUninstallKeyPath(name.c_str(), &key);
  EXPECT_EQ(Text(key), "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + name);
  AppendDisplayName(name.c_str(), &display);
  EXPECT_EQ(Text(display), name + " (Uninstall Only)");
  AppendLaunchCommand("C:\\Windows\\System32\\rundll32.exe", path.c_str(), "DefaultUninstall", &command);
  EXPECT_EQ(Text(command), "\"C:\\Windows\\System32\\rundll32.exe\" advpack.dll,LaunchINFSection \"" + path +
                               "\",DefaultUninstall");
  // 4294967295, the largest 32-bit number, is the widest group number, ten digits.
  AppendGroupEntries(4294967295u, name.c_str(), name.c_str(), path.c_str(), path.c_str(), &add, &remove);
  EXPECT_EQ(Text(remove), "setup.ini,progman.groups,,\"group4294967295=" + name + "\"\r\nsetup.ini,group4294967295,,\"" +
                              name + "\"\r\n");
  EXPECT_EQ(Text(add), "setup.ini,progman.groups,,\"group4294967295=" + name + "\"\r\nsetup.ini,group4294967295,,\"\"\"" +
                           name + "\"\",\"\"" + path + "\"\",\"\"" + path + "\"\",,,\"\"" + path + "\"\",\"\r\n");
}

TEST(ScriptText, BuilderGrowsAndClears) {
  TextBuilder b;
  // A fresh builder already gives a valid empty string, not a null pointer.
  EXPECT_STREQ(b.c_str(), "");
  std::string expected;
  // The digits of 0 to 19999 plus a comma each make 108890 bytes, so the builder must grow many
  // times; AppendDecimal returns the builder, which lets Append chain on it.
  for (uint32_t i = 0; i < 20000; ++i) {
    b.AppendDecimal(i).Append(',');
    expected += std::to_string(i) + ",";
  }
  EXPECT_EQ(Text(b), expected);
  b.Clear();
  // Clear empties the builder and c_str() gives "" again, not the old text.
  EXPECT_TRUE(b.empty());
  EXPECT_STREQ(b.c_str(), "");
}

}  // namespace
}  // namespace zt
