// The installer's identity: ztpack rewrites the stub's .rsrc for --icon and
// the version keys. Each result is read back by readers that share nothing
// with ztpack: wrestool (icoutils), osslsigncode's checksum, and the PE
// headers spelled out here.
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "identity_fixture.h"
#include "pe_test_image.h"
#include "ztpack/pe_resources.h"
#include "ztpack_run.h"

namespace ztpack {
namespace {

using fixture::IconFile;
using fixture::IconShape;

// Identity tests use the stub found beside ztpack and skip when it is missing. The other tests use
// the small checked-in identity_stub.exe, so their input never changes.
const std::string kRealStub = StubBesideZtpack();
const std::string kIdentityStub = std::string(ZT_GOLDEN_DIR) + "/identity_stub.exe";
const std::string kIdentityGolden = std::string(ZT_GOLDEN_DIR) + "/identity.exe";

// `command -v` exits 0 only when the tool can be found, so Have decides whether a test skips
// instead of failing.
bool Have(const char* tool) { return Shell(std::string("command -v ") + tool).status == 0; }

uint32_t Get32(const std::string& b, size_t at) { return zt::test::Get32(reinterpret_cast<const uint8_t*>(&b[at])); }
// Little-endian, as every PE, .ico and resource field read here is stored.
uint16_t Get16(const std::string& b, size_t at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }
// Works on a copy and writes the low `size` bytes of value little-endian at `at`. For example,
// Patched(b, 2, 2, 2) puts 02 00 into bytes 2 and 3, which turns an icon file's type into a
// cursor's.
std::string Patched(std::string bytes, size_t at, uint32_t value, int size = 4) {
  for (int i = 0; i < size; ++i) bytes[at + i] = char(value >> (8 * i));
  return bytes;
}

// The headers as the PE format lays them out, read by hand.
struct Section {
  std::string name;
  // These follow the order of a PE section header: VirtualSize, VirtualAddress, SizeOfRawData and
  // PointerToRawData, at offsets 8, 12, 16 and 20.
  uint32_t virtual_size, rva, raw_size, raw_at;
};
struct Headers {
  // Offset of the optional header. It comes after the 4-byte "PE\0\0" signature and the 20-byte
  // COFF header.
  size_t optional_at;
  std::vector<Section> sections;
  uint32_t Field(const std::string& b, size_t offset) const { return Get32(b, optional_at + offset); }
  // In a PE32 optional header the data directories start at offset 96, 8 bytes each. Part 0 is the
  // RVA and part 1 the size. Index 2 is the resource table, 5 the base relocations and 6 debug.
  uint32_t Directory(const std::string& b, int i, int part) const { return Get32(b, optional_at + 96 + 8 * i + 4 * part); }
  const Section& Named(const std::string& name) const {
    for (const Section& s : sections) {
      if (s.name == name) return s;
    }
    // Inside a test, gtest reports the exception as a failure, so a missing section ends that
    // test.
    throw std::runtime_error("no section " + name);
  }
};
Headers ReadHeaders(const std::string& b) {
  Headers h;
  // e_lfanew at 0x3C gives the PE signature. NumberOfSections is at pe + 6 and
  // SizeOfOptionalHeader at pe + 20; the section table follows the optional header.
  const size_t pe = Get32(b, 0x3C);
  h.optional_at = pe + 24;
  const size_t table = h.optional_at + Get16(b, pe + 20);
  for (size_t i = 0; i < Get16(b, pe + 6); ++i) {
    const size_t at = table + 40 * i;
    // c_str() cuts the 8-byte, NUL-padded name at its first NUL, so ".rsrc" compares equal to the
    // string.
    h.sections.push_back({b.substr(at, 8).c_str(), Get32(b, at + 8), Get32(b, at + 12), Get32(b, at + 16),
                          Get32(b, at + 20)});
  }
  return h;
}
// Rounds v up to a multiple of a; for example AlignUp(0x1234, 0x1000) is 0x2000, and a value that
// is already aligned stays as it is.
uint32_t AlignUp(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }

// One line of `wrestool -l`: type, name, language as it prints them.
struct Listed {
  std::string type, name, language;
  bool operator<(const Listed& o) const {
    // Gives Listed the ordering std::set needs. Two lines with equal type, name and language count
    // as one resource.
    return std::tie(type, name, language) < std::tie(o.type, o.name, o.language);
  }
  // Rebuilds the wrestool options that select exactly this one resource, for both listing and
  // extraction.
  std::string Args() const { return "--type=" + type + " --name=" + name + " --language=" + language; }
};
// Takes the value after key up to the next space, and "" when the key is absent. Surrounding
// single quotes, as wrestool prints around a named type such as 'BINARY', are removed.
std::string Field(const std::string& line, const std::string& key) {
  const size_t at = line.find(key);
  if (at == std::string::npos) return "";
  const size_t start = at + key.size(), end = line.find(' ', start);
  std::string v = line.substr(start, end - start);
  if (!v.empty() && v[0] == '\'') v = v.substr(1, v.size() - 2);
  return v;
}
std::set<Listed> Wrestool(const std::string& path) {
  const Result r = Shell("wrestool -l " + ShellQuoted(path));
  EXPECT_EQ(r.status, 0) << r.out;
  std::set<Listed> listed;
  for (size_t start = 0; start < r.out.size();) {
    const size_t end = r.out.find('\n', start);
    const std::string line = r.out.substr(start, end - start);
    // A last line without '\n' is still read, because start jumps to the end of the output.
    start = end == std::string::npos ? r.out.size() : end + 1;
    if (!line.empty()) listed.insert({Field(line, "--type="), Field(line, "--name="), Field(line, "--language=")});
  }
  return listed;
}
std::string Extract(const std::string& path, const std::string& args) {
  // stderr is discarded and only stdout is returned. The version check below reads empty output as
  // "no such resource".
  const Result r = Shell("wrestool -x --raw " + args + " " + ShellQuoted(path) + " 2>/dev/null");
  return r.out;
}

std::string Utf16(const std::string& ascii_or_utf8) {
  std::u32string text;
  std::string out;
  for (size_t i = 0; i < ascii_or_utf8.size();) {
    unsigned char c = ascii_or_utf8[i];
    char32_t cp;
    // The sequence length comes from the lead byte. Each code point is written as one
    // little-endian 16-bit unit, which is enough for the BMP text these tests use.
    int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    cp = n == 1 ? c : c & (0xFF >> (n + 1));
    for (int k = 1; k < n; ++k) cp = cp << 6 | (ascii_or_utf8[i + k] & 0x3F);
    i += n;
    out += char(cp & 0xFF);
    out += char(cp >> 8);
  }
  return out;
}

// The string "key" = "value" of a version resource, found as its bytes lie:
// the key, its NUL, padding to 4 bytes from the block's start, the value.
bool HasVersionString(const std::string& data, const std::string& key, const std::string& value) {
  // Each match is taken as a key that starts 6 bytes into its block, after wLength, wValueLength
  // and wType. For "ProductName", 22 key bytes plus the NUL make 24; 6 + 24 = 30 rounds up to 32,
  // so the value starts 32 bytes into the block.
  const std::string k = Utf16(key) + std::string(2, '\0');
  for (size_t at = data.find(k); at != std::string::npos; at = data.find(k, at + 1)) {
    const size_t block = at - 6;
    const size_t value_at = block + AlignUp(uint32_t(6 + k.size()), 4);
    // The value's terminating NUL is compared too, so a value that merely starts with the expected
    // text does not match.
    if (data.compare(value_at, Utf16(value).size() + 2, Utf16(value) + std::string(2, '\0')) == 0) return true;
  }
  return false;
}

// The source folder of an installer: its settings and one program.
void MakeSource(const TempDir& d, const std::string& settings) {
  mkdir((d / "src").c_str(), 0777);
  WriteFile(d / "src/ZTInstaller.cfg", settings);
  WriteFile(d / "src/app.exe", "MZ app");
}

// Has no DisplayVersion or Publisher key, and the round-trip cases expect builds from it to carry
// no version resource.
constexpr char kPlainSettings[] = "[Preference]\nUninstallName=ZT サンプル\nDisplayIcon=app.exe\n";

class Identity : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Exists(kRealStub)) GTEST_SKIP() << "no stub beside ztpack (" << kRealStub << ")";
    // Both tools are needed to read the installer independently of ztpack, so a machine without
    // them skips the test instead of failing it.
    if (!Have("wrestool")) GTEST_SKIP() << "wrestool is missing; scripts/setup.sh installs icoutils";
  }
};

// The stub's own icon group 100 and the RT_ICON ids it names; its other
// groups' ids must survive a new icon.
std::set<std::string> GroupIds(const std::string& group) {
  std::set<std::string> ids;
  // A group icon resource holds its count at offset 4, then 14-byte entries from offset 6. Each
  // entry's last 2 bytes, at +12, are the RT_ICON id.
  for (size_t i = 0; i < Get16(group, 4); ++i) ids.insert(std::to_string(Get16(group, 6 + 14 * i + 12)));
  return ids;
}

// Group 100 names, in the .ico's order, its images with their directory
// entries: each extracted by its id is the .ico's image byte for byte.
void ExpectGroupIsTheIconFile(const std::string& installer, const std::string& group, const std::string& ico) {
  ASSERT_EQ(Get16(group, 4), Get16(ico, 4));
  for (size_t i = 0; i < Get16(ico, 4); ++i) {
    const size_t g = 6 + 14 * i, f = 6 + 16 * i;
    // The first 12 bytes of a group entry and of an .ico directory entry have the same layout. The
    // group then has a 2-byte id where the .ico has a 4-byte file offset, at +12 of its 16-byte
    // entry.
    EXPECT_EQ(group.substr(g, 12), ico.substr(f, 12)) << "entry " << i;
    const std::string image = Extract(installer, "--type=3 --name=" + std::to_string(Get16(group, g + 12)));
    EXPECT_TRUE(image == ico.substr(Get32(ico, f + 12), Get32(ico, f + 8))) << "image " << i;
  }
}

struct RoundTrip {
  const char* what;
  std::vector<IconShape> icon;  // none: the stub keeps its own
  bool version;
};

TEST_F(Identity, RsrcRewritesRoundTripThroughIndependentReaders) {
  const std::string stub = ReadFile(kRealStub);
  const Headers stub_headers = ReadHeaders(stub);
  const std::set<Listed> stub_listed = Wrestool(kRealStub);
  // The cases below tell replaced resources from kept ones by these ids, so an empty set would
  // leave the check with nothing to test.
  const std::set<std::string> stub_main_ids = GroupIds(Extract(kRealStub, "--type=14 --name=100"));
  ASSERT_FALSE(stub_main_ids.empty());
  // The stub's own icon: 32 and 16 pixels at 8 bits, 2216 + 1384 bytes.
  const RoundTrip cases[] = {
      {"icon larger than the stub's", fixture::LargeIcon(), false},
      {"icon smaller than the stub's", {{16, 4, false}}, false},
      {"icon of the same size as the stub's", {{32, 8, false}, {16, 8, false}}, false},
      {"version information only", {}, true},
      {"icon and version information", fixture::LargeIcon(), true},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    MakeSource(d, c.version ? fixture::kIdentitySettings : kPlainSettings);
    const std::string ico = IconFile(c.icon);
    WriteFile(d / "icon.ico", ico);
    std::vector<std::string> args = {"build", "-q", d / "src", "-o", d / "setup.exe"};
    // Without --icon, ztpack must keep the stub's icon. icon.ico is still written but goes unused.
    if (!c.icon.empty()) args.insert(args.end(), {"--icon", d / "icon.ico"});
    const Result build = Ztpack(args);
    ASSERT_EQ(build.status, 0) << Describe(build);
    const std::string out = ReadFile(d / "setup.exe");
    EXPECT_EQ(Ztpack({"verify", "-q", d / "setup.exe"}).status, 0);

    // Layout: .reloc follows the new .rsrc in the file and in memory, and
    // the headers say so; what comes before .rsrc is untouched.
    const Headers h = ReadHeaders(out);
    const Section& rsrc = h.Named(".rsrc");
    const Section& reloc = h.Named(".reloc");
    const Section& old_reloc = stub_headers.Named(".reloc");
    // .rsrc keeps its file offset, and its raw size stays a multiple of 0x200. The test assumes
    // that file alignment for these stubs.
    EXPECT_EQ(rsrc.raw_at, stub_headers.Named(".rsrc").raw_at);
    EXPECT_EQ(rsrc.raw_size % 0x200, 0u);
    EXPECT_GE(rsrc.raw_size, rsrc.virtual_size);
    EXPECT_EQ(reloc.raw_at, rsrc.raw_at + rsrc.raw_size);
    // In memory, .reloc starts at the next 0x1000 boundary after .rsrc ends.
    EXPECT_EQ(reloc.rva, AlignUp(rsrc.rva + rsrc.virtual_size, 0x1000));
    // .reloc moves but its contents stay the same, because none of its entries point into .rsrc.
    EXPECT_EQ(out.substr(reloc.raw_at, reloc.raw_size), stub.substr(old_reloc.raw_at, old_reloc.raw_size));
    EXPECT_EQ(h.Directory(out, 2, 0), rsrc.rva);
    EXPECT_EQ(h.Directory(out, 2, 1), rsrc.virtual_size);
    EXPECT_EQ(h.Directory(out, 5, 0), reloc.rva);
    EXPECT_EQ(h.Directory(out, 5, 1), stub_headers.Directory(stub, 5, 1));
    EXPECT_EQ(h.Field(out, 56), AlignUp(reloc.rva + reloc.virtual_size, 0x1000)) << "SizeOfImage";
    // SizeOfInitializedData grows by exactly as much as the raw size of .rsrc does. The old size
    // is rounded to 0x200 first.
    EXPECT_EQ(h.Field(out, 8) - stub_headers.Field(stub, 8), rsrc.raw_size - AlignUp(stub_headers.Named(".rsrc").raw_size, 0x200))
        << "SizeOfInitializedData";
    // Offset 60 is SizeOfHeaders. Everything from there up to .rsrc must match the stub byte for
    // byte.
    const size_t headers_end = stub_headers.Field(stub, 60);
    EXPECT_TRUE(out.compare(headers_end, rsrc.raw_at - headers_end, stub, headers_end, rsrc.raw_at - headers_end) == 0);
    // Offset 64 is the CheckSum field. It is compared with a sum computed by the test helper, not
    // by ztpack.
    const size_t checksum_at = h.optional_at + 64;
    EXPECT_EQ(Get32(out, checksum_at),
              zt::test::PeChecksumByDefinition(reinterpret_cast<const uint8_t*>(out.data()), out.size(), checksum_at));

    // Resources: every one the stub had is there byte for byte, but group
    // 100 and the images only it used; the new ones are the .ico's.
    const std::set<Listed> listed = Wrestool(d / "setup.exe");
    std::set<std::string> kept_icon_ids;
    for (const Listed& r : stub_listed) {
      // Only with a new icon are group 100 and the RT_ICON images it names allowed to go. Every
      // other stub resource must still be listed and must extract identically.
      const bool replaced = !c.icon.empty() && ((r.type == "14" && r.name == "100") ||
                                                (r.type == "3" && stub_main_ids.count(r.name)));
      if (replaced) continue;
      // RT_ICON ids the installer still uses. The new images must take ids that differ from all of
      // these.
      if (r.type == "3") kept_icon_ids.insert(r.name);
      EXPECT_TRUE(listed.count(r)) << r.Args();
      EXPECT_EQ(Extract(d / "setup.exe", r.Args()), Extract(kRealStub, r.Args())) << r.Args();
    }
    const std::string group = Extract(d / "setup.exe", "--type=14 --name=100");
    const std::set<std::string> ids = GroupIds(group);
    if (c.icon.empty()) {
      EXPECT_EQ(ids, stub_main_ids);
    } else {
      ASSERT_EQ(ids.size(), c.icon.size());
      for (const std::string& id : ids) EXPECT_FALSE(kept_icon_ids.count(id)) << "RT_ICON " << id << " collides";
      ExpectGroupIsTheIconFile(d / "setup.exe", group, ico);
    }
    size_t expected_count = stub_listed.size() + (c.version ? 1 : 0);
    // For example, the large icon has 4 images in place of the stub's 2, so the count rises by 2.
    // A one-image icon lowers it by 1.
    if (!c.icon.empty()) expected_count += c.icon.size() - stub_main_ids.size();
    EXPECT_EQ(listed.size(), expected_count);

    // Type 16 is RT_VERSION. It is expected only under name 1 and language 1041 (0x0411,
    // Japanese).
    const std::string version = Extract(d / "setup.exe", "--type=16 --name=1 --language=1041");
    EXPECT_EQ(!version.empty(), c.version);
    const std::string list = Ztpack({"list", d / "setup.exe"}).out;
    EXPECT_NE(list.find(c.icon.empty() ? "(the stub's own)\n" : "(replaced)\n"), std::string::npos) << list;
    EXPECT_NE(list.find("  app.exe\n"), std::string::npos) << list;
    // "signed: no\n" is 11 characters long, so it must be the very end of the list output.
    EXPECT_EQ(list.substr(list.size() - 11), "signed: no\n") << list;
    if (!c.version) {
      EXPECT_NE(list.find("\nversion: none\n"), std::string::npos) << list;
      // Without version keys there is no resource to inspect, so the byte-level version checks
      // below are skipped.
      continue;
    }
    // The VS_FIXEDFILEINFO signature 0xFEEF04BD in little-endian order. File version MS/LS are at
    // +8 and +12, product version at +16 and +20.
    const size_t fixed = version.find(std::string("\xBD\x04\xEF\xFE", 4));
    ASSERT_NE(fixed, std::string::npos);
    // "1.2.3" becomes 0x00010002 for 1.2 and 0x00030000 for 3.0; the missing fourth part is 0.
    EXPECT_EQ(Get32(version, fixed + 8), 0x00010002u);   // 1.2
    EXPECT_EQ(Get32(version, fixed + 12), 0x00030000u);  // 3.0
    EXPECT_EQ(Get32(version, fixed + 16), 0x00010002u);
    EXPECT_EQ(Get32(version, fixed + 20), 0x00030000u);
    EXPECT_TRUE(HasVersionString(version, "ProductName", "ZT サンプル"));
    EXPECT_TRUE(HasVersionString(version, "ProductVersion", "1.2.3"));
    EXPECT_TRUE(HasVersionString(version, "FileVersion", "1.2.3"));
    EXPECT_TRUE(HasVersionString(version, "CompanyName", "ゼット工房"));
    EXPECT_TRUE(HasVersionString(version, "FileDescription", "ZT サンプル セットアップ"));
    EXPECT_NE(version.find(Utf16("041104B0")), std::string::npos);
    const size_t translation = version.find(Utf16("Translation") + std::string(2, '\0'));
    ASSERT_NE(translation, std::string::npos);
    // The header is 6 bytes and "Translation" with its NUL is 24 bytes. 30 rounds up to 32, where
    // the DWORD holds language 0x0411 in its low word and code page 0x04B0 in its high word.
    EXPECT_EQ(Get32(version, translation - 6 + 32), 0x04B00411u);  // after the header, key and padding
    EXPECT_NE(list.find("version: file 1.2.3.0, product 1.2.3.0\nversion CompanyName: ゼット工房\n"), std::string::npos)
        << list;
  }
}

// An even-sized output, as osslsigncode sums only whole 16-bit words.
TEST_F(Identity, OsslsigncodeAgreesWithTheChecksum) {
  if (!Have("osslsigncode")) GTEST_SKIP() << "osslsigncode is missing";
  TempDir d;
  MakeSource(d, fixture::kIdentitySettings);
  WriteFile(d / "icon.ico", IconFile(fixture::LargeIcon()));
  // One extra byte in app.exe changes the output's size by one. The loop therefore stops at the
  // first even-sized build, and the ASSERT below fails if neither try gave one.
  for (const char* padding : {"", "x"}) {
    WriteFile(d / "src/app.exe", std::string("MZ app") + padding);
    ASSERT_EQ(Ztpack({"build", "-q", d / "src", "-o", d / "setup.exe", "--icon", d / "icon.ico"}).status, 0);
    if (ReadFile(d / "setup.exe").size() % 2 == 0) break;
  }
  const std::string out = ReadFile(d / "setup.exe");
  ASSERT_EQ(out.size() % 2, 0u);
  char field[16];
  // Formatted as 8 upper-case hex digits, as the line osslsigncode prints is matched against it.
  snprintf(field, sizeof field, "%08X", Get32(out, ReadHeaders(out).optional_at + 64));
  // It prints one line when the field holds what it sums, two otherwise.
  const Result r = Shell("osslsigncode verify " + ShellQuoted(d / "setup.exe"));
  EXPECT_NE(r.out.find(std::string("PE checksum   : ") + field), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("invalid PE checksum"), std::string::npos) << r.out;
}

// Without --icon and the version keys, the stub goes out as it came in:
// only its checksum field changes, as it always did.
TEST_F(Identity, WithoutIconAndVersionKeysTheStubIsUntouched) {
  const std::string stub = ReadFile(kRealStub);
  TempDir d;
  MakeSource(d, kPlainSettings);
  ASSERT_EQ(Ztpack({"build", "-q", d / "src", "-o", d / "setup.exe"}).status, 0);
  // Only the first stub.size() bytes are compared. Before the comparison, the checksum field is
  // copied back from the stub, so it is the only field allowed to differ.
  std::string out = ReadFile(d / "setup.exe").substr(0, stub.size());
  const size_t checksum_at = ReadHeaders(stub).optional_at + 64;
  out.replace(checksum_at, 4, stub.substr(checksum_at, 4));
  EXPECT_TRUE(out == stub);
}

// The tree ztpack writes reads back to the same resources, the named type
// "BINARY" and every language included, and writes back to the same bytes.
TEST_F(Identity, TheStubsTreeReadsBackAsWritten) {
  const std::string stub = ReadFile(kRealStub);
  std::vector<Resource> resources, again;
  std::string problem, rewritten, twice;
  ASSERT_TRUE(ReadResources(stub, &resources, &problem)) << problem;
  // Writes the resources back unchanged and reads them again. Type, name, language and data of
  // each must come back in the same order.
  ASSERT_TRUE(ReplaceResources(stub, resources, &rewritten, &problem)) << problem;
  ASSERT_TRUE(ReadResources(rewritten, &again, &problem)) << problem;
  ASSERT_EQ(again.size(), resources.size());
  for (size_t i = 0; i < resources.size(); ++i) {
    EXPECT_TRUE(again[i].type == resources[i].type && again[i].name == resources[i].name &&
                again[i].language == resources[i].language && again[i].data == resources[i].data)
        << i;
  }
  // wrestool reads the stub separately and must count the same number of resources as
  // ReadResources did.
  EXPECT_EQ(Wrestool(kRealStub).size(), resources.size());
  ASSERT_TRUE(ReplaceResources(rewritten, again, &twice, &problem)) << problem;
  // A second rewrite of ztpack's own output must give identical bytes, so the written layout does
  // not drift from one rewrite to the next.
  EXPECT_TRUE(twice == rewritten);
}

// Damaged icon files stop the build before anything is written.
TEST(IconFiles, DamagedOnesAreRefusedAndNothingIsWritten) {
  const std::string good = IconFile({{16, 8, false}, {32, 32, false}});
  const auto patched = [&](size_t at, uint32_t value, int size = 4) { return Patched(good, at, value, size); };
  // The second image's directory entry starts at 22. Its size is at +8 and its file offset at +12.
  const size_t second = 6 + 16;  // the second image's directory entry
  // For example, "directory cut short" keeps 30 bytes where two entries need 6 + 32 = 38, and
  // offset 10 puts an image inside that directory.
  const struct {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"empty file", "", "no icon file header"},
      {"a cursor file", patched(2, 2, 2), "no icon file header"},
      {"no images", patched(4, 0, 2), "holds no images"},
      {"directory cut short", good.substr(0, 30), "its directory of 2 images runs past the end of the file"},
      {"last image cut short", good.substr(0, good.size() - 1), "image 2 of 2"},
      {"image past the end", patched(second + 12, uint32_t(good.size())), "image 2 of 2"},
      {"image inside the directory", patched(second + 12, 10), "image 2 of 2"},
      {"zero-size image", patched(second + 8, 0), "image 2 of 2 is empty"},
      {"overlapping images", patched(second + 12, Get32(good, 6 + 12) + 8), "overlap"},
      {"image neither PNG nor bitmap", patched(Get32(good, second + 12), 0x12345678), "neither a PNG nor a bitmap"},
  };
  for (const auto& c : cases) {
    TempDir d;
    MakeSource(d, fixture::kIdentitySettings);
    WriteFile(d / "bad.ico", c.bytes);
    const Result r = Ztpack({"build", d / "src", "-o", d / "setup.exe", "--stub", kIdentityStub, "--icon", d / "bad.ico"});
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_NE(r.err.find(d / "bad.ico: not a usable icon file: "), std::string::npos) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
    // Only the inputs remain in the folder, so a refused icon leaves no setup.exe and no other
    // file behind.
    EXPECT_EQ(d.List(), (std::vector<std::string>{"bad.ico", "src"})) << c.what;
  }
}

TEST(VersionKeys, ABadVersionStopsTheBuildNamingFileAndLine) {
  TempDir d;
  // The fourth line holds DisplayVersion. Its 70000 does not fit a 16-bit version part, and the
  // message must name both the file and that line.
  MakeSource(d, "[Preference]\nUninstallName=A\nPublisher=B\nDisplayVersion=1.2.70000\n");
  const Result r = Ztpack({"build", d / "src", "-o", d / "setup.exe", "--stub", kIdentityStub});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ZTInstaller.cfg:4: DisplayVersion '1.2.70000' is not a version number"), std::string::npos)
      << r.err;
  EXPECT_FALSE(Exists(d / "setup.exe"));
}

// Layouts the rewrite does not handle are refused, naming the stub.
TEST(StubLayouts, ThoseTheRewriteCannotHandleAreRefused) {
  const std::string stub = ReadFile(kIdentityStub);
  const Headers h = ReadHeaders(stub);
  const size_t pe = Get32(stub, 0x3C), table = h.optional_at + Get16(stub, pe + 20);
  // The last section header is taken to be the .reloc section's.
  const size_t reloc_header = table + 40 * (h.sections.size() - 1);
  const auto patched = [&](size_t at, uint32_t value, int size = 4) { return Patched(stub, at, value, size); };
  // The debug directory is data directory 6. The "no resources" case zeroes the size of directory
  // 2, at 96 + 16 + 4, and "odd file alignment" patches FileAlignment at optional header offset
  // 36.
  const size_t debug_directory = h.optional_at + 96 + 8 * 6;
  const Section& rsrc = h.Named(".rsrc");
  const Section& reloc = h.Named(".reloc");
  // "sections overlap" moves the VirtualAddress of .reloc onto .rsrc. "a relocation inside .rsrc"
  // sets the page RVA of the first relocation block to the RVA of .rsrc.
  const struct {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"not a program", "MZ ztpack test stub, not a program\r\n", "no PE header"},
      {"x64", patched(pe + 4, 0x8664, 2), "not an i386 program (machine 0x8664)"},
      {"PE32+", patched(h.optional_at, 0x20B, 2), "not a PE32 image"},
      {"no resources", patched(h.optional_at + 96 + 16 + 4, 0), "no .rsrc section"},
      {"odd file alignment", patched(h.optional_at + 36, 0x300), "odd alignment"},
      {"sections overlap", patched(reloc_header + 12, rsrc.rva), "overlaps"},
      {"another directory in what moves", Patched(patched(debug_directory, reloc.rva), debug_directory + 4, 0x1C),
       "data directory 6 points into .rsrc or past it"},
      {"a relocation inside .rsrc", patched(reloc.raw_at, rsrc.rva), "lies in what would move"},
      {"data after the last section", stub + std::string(512, 'x'), "data follows its last section"},
  };
  for (const auto& c : cases) {
    TempDir d;
    MakeSource(d, fixture::kIdentitySettings);
    WriteFile(d / "stub.exe", c.bytes);
    const Result r = Ztpack({"build", d / "src", "-o", d / "setup.exe", "--stub", d / "stub.exe"});
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_NE(r.err.find(d / "stub.exe: cannot give the installer its icon and version information: "),
              std::string::npos)
        << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
    // Each refused stub must leave no installer behind.
    EXPECT_FALSE(Exists(d / "setup.exe")) << c.what;
  }
}

// The installer the Linux ztpack builds from the small stub in golden/;
// the Windows tests build it again with ztpack.exe and compare.
// ZTPACK_UPDATE_GOLDEN=1 rewrites it after an intended change.
TEST(IdentityGolden, BuildsTheGoldenInstaller) {
  TempDir d;
  MakeSource(d, fixture::kIdentitySettings);
  WriteFile(d / "icon.ico", IconFile(fixture::GoldenIcon()));
  // A fixed SOURCE_DATE_EPOCH makes the build reproducible, so it can be compared byte for byte
  // with the checked-in file. It is unset again right after the build, so later tests don't get
  // it.
  setenv("SOURCE_DATE_EPOCH", "981173106", 1);  // 2001-02-03T04:05:06Z
  const Result r = Ztpack({"build", "-q", d / "src", "-o", d / "setup.exe", "--stub", kIdentityStub, "--icon",
                           d / "icon.ico"});
  unsetenv("SOURCE_DATE_EPOCH");
  ASSERT_EQ(r.status, 0) << Describe(r);
  // The golden file is rewritten before the comparison. An update run therefore passes, and the
  // new bytes become the reference.
  if (getenv("ZTPACK_UPDATE_GOLDEN")) WriteFile(kIdentityGolden, ReadFile(d / "setup.exe"));
  EXPECT_TRUE(ReadFile(d / "setup.exe") == ReadFile(kIdentityGolden))
      << "differs from " << kIdentityGolden << "; if intended, rerun with ZTPACK_UPDATE_GOLDEN=1";
  if (Have("wrestool")) {
    ExpectGroupIsTheIconFile(d / "setup.exe", Extract(d / "setup.exe", "--type=14 --name=100"),
                             IconFile(fixture::GoldenIcon()));
  }
}

}  // namespace
}  // namespace ztpack
