/*
 * Unit tests for VerifyPackage, which reads a package through a MemorySource and hands its
 * directory to an EntrySink. Each test builds a file with BuildPackage: alone, after a filler
 * image, or inside a PE image followed by a certificate table. Some tests then damage one field or
 * bit, re-encoding the header, the trailer or both as the case needs. The tests check which
 * PackageCheck comes back, the offsets in the PackageReport, and the records the sink received.
 * Positions such as kH, kDirectory and kData all assume the layout that SamplePackage() produces.
 */
#include "package/portable/package_verify.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package/portable/crc32.h"
#include "package/portable/memory_source.h"
#include "package/portable/package_writer.h"
#include "pe_test_image.h"

namespace zt {
namespace {

using Bytes = std::vector<uint8_t>;

// Captures what VerifyPackage passed to the sink: the count given to Begin, each record, and each
// record's name copied out with its explicit length.
struct Loaded {
  uint32_t begun_with = 0;
  std::vector<EntryRecord> records;
  std::vector<std::string> names;
};

// Sink that accepts everything, so any failure reported comes from VerifyPackage's own checks.
class RecordingSink final : public EntrySink {
 public:
  explicit RecordingSink(Loaded& loaded) : loaded_(loaded) {}
  // Only the count is kept; the other two arguments are ignored.
  bool Begin(uint32_t count, const char*, size_t) override {
    loaded_.begun_with = count;
    return true;
  }
  bool Add(const EntryRecord& record) override {
    loaded_.records.push_back(record);
    loaded_.names.emplace_back(record.name, record.name_length);
    return true;
  }

 private:
  Loaded& loaded_;
};

// When no Loaded is given, the sink writes into a local that is thrown away, so callers that only
// want the report can pass nothing.
PackageReport Verify(const Bytes& file, Loaded* loaded = nullptr) {
  Loaded ignored;
  MemorySource source(file.data(), file.size());
  RecordingSink sink(loaded ? *loaded : ignored);
  return VerifyPackage(source, sink);
}

// An image, then a package of two files: readme.txt and bin\tool.exe.
const Bytes kImage(100, 0x90);
// The data area holds "hello" (5 bytes) and a 7-byte second file, so the data region is 12 bytes
// long. Entry 0 starts at data offset 0 and entry 1 at offset 5.
Bytes SamplePackage() {
  std::vector<PackageItem> items(2);
  items[0].name = "readme.txt";
  items[0].size = 5;
  items[0].last_write_time = 0x01C3D31234567890;
  items[1].name = "bin\\tool.exe";
  items[1].attributes = 0x21;
  items[1].size = 7;
  Bytes file = kImage;
  // The second file is built with an explicit length because it contains NUL bytes that would
  // otherwise end the literal.
  const Bytes package = BuildPackage(items, {"hello", std::string("MZ\x90\x00\x03\x00\x00", 7)});
  file.insert(file.end(), package.begin(), package.end());
  return file;
}

// Positions inside SamplePackage().
const size_t kH = kImage.size();
// The directory follows the header at once; its fixed-size entries come first, then the name area.
const size_t kDirectory = kH + kHeaderSize;
// sizeof counts each name's terminating NUL, so the name area is 11 + 13 bytes.
const size_t kDirectorySize = 2 * kDirectoryEntrySize + sizeof("readme.txt") + sizeof("bin\\tool.exe");
const size_t kData = kDirectory + kDirectorySize;

// Decodes the header found right after the 100-byte image.
PackageHeader HeaderOf(const Bytes& file) {
  uint8_t bytes[kHeaderSize];
  std::copy_n(file.begin() + kH, kHeaderSize, bytes);
  return DecodeHeader(bytes);
}

// Writes the header into both header and trailer, as a producer would.
void WriteHeaderAndTrailer(Bytes& file, const PackageHeader& header, size_t header_at) {
  // The same buffer is reused: EncodeTrailer overwrites its first kTrailerSize bytes, and only
  // those bytes are copied to the file's end.
  uint8_t bytes[kHeaderSize];
  EncodeHeader(header, bytes);
  std::copy_n(bytes, kHeaderSize, file.begin() + header_at);
  EncodeTrailer(header, bytes);
  std::copy_n(bytes, kTrailerSize, file.end() - kTrailerSize);
}

// Rewrites entry i of SamplePackage() and makes the directory CRC agree, so
// that only the per-entry checks can catch it.
Bytes WithEntry(size_t i, void (*change)(DirectoryEntry&)) {
  Bytes file = SamplePackage();
  uint8_t* at = file.data() + kDirectory + i * kDirectoryEntrySize;
  DirectoryEntry entry = DecodeDirectoryEntry(at);
  change(entry);
  EncodeDirectoryEntry(entry, at);
  PackageHeader header = HeaderOf(file);
  // Without this recomputed CRC the change would be reported as kDirectoryCrc before any per-entry
  // rule ran.
  header.directory_crc32 = Crc32(file.data() + kDirectory, kDirectorySize);
  // The header and trailer are both rewritten so that they still agree after the CRC changes.
  WriteHeaderAndTrailer(file, header, kH);
  return file;
}

TEST(VerifyPackage, AcceptsSampleAndReportsEntries) {
  Loaded loaded;
  const Bytes file = SamplePackage();
  const PackageReport report = Verify(file, &loaded);
  ASSERT_EQ(report.check, PackageCheck::kOk) << DescribePackageCheck(report.check);
  EXPECT_EQ(report.header_offset, kH);
  EXPECT_EQ(report.data_start, kData);
  // Begin is expected to receive the header's entry count before any Add call.
  EXPECT_EQ(loaded.begun_with, 2u);
  ASSERT_EQ(loaded.names, (std::vector<std::string>{"readme.txt", "bin\\tool.exe"}));
  // Record offsets are absolute file positions: entry 0's data offset of 0 becomes kData, and
  // entry 1's offset of 5 becomes kData + 5.
  EXPECT_EQ(loaded.records[0].offset, kData);
  EXPECT_EQ(loaded.records[0].last_write_time, 0x01C3D31234567890u);
  EXPECT_EQ(loaded.records[1].offset, kData + 5);
  EXPECT_EQ(loaded.records[1].attributes, 0x21u);
  EXPECT_EQ(loaded.records[1].size, 7u);
}

TEST(VerifyPackage, ProducedLayoutMatchesTheWorkedExample) {
  // "ZQAR" "1\r\n\0" at the header's start and as the file's last bytes.
  const Bytes file = SamplePackage();
  const uint8_t signature[] = {'Z', 'Q', 'A', 'R', '1', '\r', '\n', 0};
  EXPECT_TRUE(std::equal(signature, signature + 8, file.begin() + kH));
  // The trailer stores the signature in the opposite order to the header: the version bytes sit
  // eight bytes from the end, and the magic is last.
  EXPECT_TRUE(std::equal(signature, signature + 4, file.end() - 4));
  EXPECT_TRUE(std::equal(signature + 4, signature + 8, file.end() - 8));
  // The file is the image, header, directory, 12 data bytes and the trailer, with nothing after
  // the trailer.
  EXPECT_EQ(file.size(), kData + 12 + kTrailerSize);
}

TEST(VerifyPackage, EmptyPackageIsHeaderAndTrailerOnly) {
  const Bytes file = BuildPackage({}, {});
  // With no entries and no data, the package is only a header and a trailer.
  ASSERT_EQ(file.size(), kMinPackageSize);
  Loaded loaded;
  EXPECT_EQ(Verify(file, &loaded).check, PackageCheck::kOk);
  EXPECT_TRUE(loaded.records.empty());
}

struct Rejection {
  const char* what;
  Bytes file;
  PackageCheck expected;
};

std::vector<Rejection> Rejections() {
  std::vector<Rejection> cases;
  const Bytes good = SamplePackage();
  // Each case starts from its own copy of the good file, so every case breaks exactly one rule.
  auto mutate = [&](const char* what, PackageCheck expected, auto change) {
    Bytes file = good;
    change(file);
    cases.push_back({what, file, expected});
  };
  // Only the header is rewritten and the trailer is left alone, so the two disagree and the
  // expected result is kHeaderMismatch.
  auto header_change = [&](const char* what, void (*change)(PackageHeader&)) {
    mutate(what, PackageCheck::kHeaderMismatch, [&](Bytes& file) {
      PackageHeader header = HeaderOf(file);
      change(header);
      uint8_t bytes[kHeaderSize];
      EncodeHeader(header, bytes);
      std::copy_n(bytes, kHeaderSize, file.begin() + kH);
    });
  };

  // One byte below the smallest valid package. It ends in the magic so that size, not the
  // signature, is what fails.
  Bytes tiny(63, 0);
  std::copy_n("ZQAR", 4, tiny.end() - 4);
  cases.push_back({"63 bytes ending in the magic", tiny, PackageCheck::kTooSmall});
  // Flips each of the last eight bytes: i from 1 to 4 hits the magic, and i from 5 to 8 hits the
  // version before it.
  for (size_t i = 1; i <= 8; ++i) {
    mutate(i <= 4 ? "trailer magic byte" : "trailer version byte", PackageCheck::kBadTrailerSignature,
           [i](Bytes& file) { file.at(file.size() - i) ^= 0x01; });
  }
  header_change("header magic", [](PackageHeader& h) { h.magic ^= 1; });
  header_change("header version", [](PackageHeader& h) { h.version ^= 0x100; });
  header_change("entry_count", [](PackageHeader& h) { h.entry_count += 1; });
  header_change("directory_crc32", [](PackageHeader& h) { h.directory_crc32 ^= 1; });
  header_change("directory_size", [](PackageHeader& h) { h.directory_size ^= 1; });
  header_change("data_crc32", [](PackageHeader& h) { h.data_crc32 ^= 1; });
  header_change("data_size low half", [](PackageHeader& h) { h.data_size ^= 1; });
  header_change("data_size high half", [](PackageHeader& h) { h.data_size ^= uint64_t(1) << 32; });

  // Writes the header and the trailer together, so they agree and the check that fails is the size
  // check.
  auto trailer_sizes = [&](const char* what, uint64_t data_size, uint32_t directory_size) {
    mutate(what, PackageCheck::kSizesExceedFile, [=](Bytes& file) {
      PackageHeader header = HeaderOf(file);
      header.data_size = data_size;
      header.directory_size = directory_size;
      WriteHeaderAndTrailer(file, header, kH);
    });
  };
  trailer_sizes("data larger than the file", good.size(), 0);
  // The data size plus the directory size plus 64 comes to the file's length plus one.
  trailer_sizes("sizes one byte over the file", good.size() - 64 - kDirectorySize + 1, kDirectorySize);
  // Sums that wrap in 32 or 64 bits must not look small.
  trailer_sizes("data_size wraps 64 bits", ~uint64_t(0) - 40, kDirectorySize);
  // Added to the fixed header size, this directory size passes 2^32 and would wrap to a small
  // number.
  trailer_sizes("directory_size wraps 32 bits with the header", 0, 0xFFFFFFF0u);

  // Claims one entry more than the directory's bytes can hold as fixed entries.
  mutate("directory smaller than its entries", PackageCheck::kDirectoryTooSmall, [](Bytes& file) {
    PackageHeader header = HeaderOf(file);
    header.entry_count = uint32_t(kDirectorySize / kDirectoryEntrySize) + 1;
    WriteHeaderAndTrailer(file, header, kH);
  });
  mutate("entry_count times 32 wraps 32 bits", PackageCheck::kDirectoryTooSmall, [](Bytes& file) {
    PackageHeader header = HeaderOf(file);
    header.entry_count = 0x08000001u;  // 32 x that is 2^32 + 32
    WriteHeaderAndTrailer(file, header, kH);
  });

  // These cases come from WithEntry, so the directory CRC is valid and only the per-entry rule
  // under test can fail.
  auto entry = [&](const char* what, PackageCheck expected, size_t i, void (*change)(DirectoryEntry&)) {
    cases.push_back({what, WithEntry(i, change), expected});
  };
  // The name area is kDirectorySize minus the two fixed entries. An offset equal to its length
  // points just past its last byte.
  entry("second name_offset equals the name area's length", PackageCheck::kNameOffsetOutOfRange, 1,
        [](DirectoryEntry& e) { e.name_offset = kDirectorySize - 2 * kDirectoryEntrySize; });
  // Data offsets are relative to the data region: 12 bytes of data plus the trailer puts this
  // start exactly at the file's end.
  entry("data_offset at the file's end", PackageCheck::kEntryStartOutOfRange, 0,
        [](DirectoryEntry& e) { e.data_offset = 12 + kTrailerSize; });
  // Added to the absolute data start kData, this offset comes to 2^64 and would wrap to 0, which
  // looks in range.
  entry("data_offset wraps 64 bits", PackageCheck::kEntryStartOutOfRange, 0,
        [](DirectoryEntry& e) { e.data_offset = ~uint64_t(0) - kData + 1; });
  // Entry 1 starts at 5, so its end is 5 + 7 + kTrailerSize + 1, one byte past the file's end.
  entry("size one past the file's end", PackageCheck::kEntryEndOutOfRange, 1,
        [](DirectoryEntry& e) { e.size = 7 + kTrailerSize + 1; });
  entry("size wraps 64 bits", PackageCheck::kEntryEndOutOfRange, 1, [](DirectoryEntry& e) { e.size = ~uint64_t(0); });
  return cases;
}

TEST(VerifyPackage, RejectsEachBrokenRule) {
  for (const Rejection& c : Rejections()) {
    Loaded loaded;
    EXPECT_EQ(Verify(c.file, &loaded).check, c.expected) << c.what;
  }
}

TEST(VerifyPackage, EntryBoundsAreTheFileNotTheDataRegion) {
  // Reaching into the trailer is allowed; a zero-size entry at the data
  // region's end is valid since the trailer still follows it.
  EXPECT_EQ(Verify(WithEntry(1, [](DirectoryEntry& e) { e.size = 7 + kTrailerSize; })).check, PackageCheck::kOk);
  EXPECT_EQ(Verify(WithEntry(1, [](DirectoryEntry& e) {
                     e.data_offset = 12;
                     e.size = 0;
                   })).check,
            PackageCheck::kOk);
}

TEST(VerifyPackage, NameWithoutNulEndsAtDirectoryEnd) {
  // Drop the last NUL: the name area shrinks by one and so does the directory.
  std::vector<PackageItem> items(1);
  items[0].name = "abc";
  Bytes file = BuildPackage(items, {""});
  // The package was built without an image, so the header begins at offset 0.
  PackageHeader header = DecodeHeader(*reinterpret_cast<uint8_t(*)[kHeaderSize]>(file.data()));
  // Removes the last byte of the directory, which is the NUL ending "abc".
  file.erase(file.begin() + kHeaderSize + header.directory_size - 1);
  header.directory_size -= 1;
  header.directory_crc32 = Crc32(file.data() + kHeaderSize, header.directory_size);
  WriteHeaderAndTrailer(file, header, 0);
  Loaded loaded;
  ASSERT_EQ(Verify(file, &loaded).check, PackageCheck::kOk);
  EXPECT_EQ(loaded.names, std::vector<std::string>{"abc"});
}

TEST(VerifyPackage, EveryBitFlipInDirectoryOrDataIsCaughtButNotInTheImage) {
  const Bytes good = SamplePackage();
  // The loop stops before the trailer, whose bytes the rejection cases already cover.
  for (size_t byte = 0; byte < good.size() - kTrailerSize; ++byte) {
    if (byte >= kH && byte < kDirectory) continue;  // the header: covered above
    for (int bit = 0; bit < 8; ++bit) {
      Bytes file = good;
      file[byte] ^= uint8_t(1 << bit);
      const PackageCheck check = Verify(file).check;
      // The image before the package is outside every checksum, so flips there must still verify.
      if (byte < kH) {
        ASSERT_EQ(check, PackageCheck::kOk) << "image byte " << byte;
      } else {
        ASSERT_NE(check, PackageCheck::kOk) << "package byte " << byte << " bit " << bit;
      }
    }
  }
}

TEST(VerifyPackage, TruncatedOrShortSourcesFailCleanly) {
  const Bytes good = SamplePackage();
  // Cutting the front keeps the trailer but loses what it points at.
  for (size_t cut : {kH + 1, kDirectory, kData, kData + 11}) {
    const Bytes file(good.begin() + ptrdiff_t(cut), good.end());
    EXPECT_NE(Verify(file).check, PackageCheck::kOk) << "cut " << cut;
  }
}

// A signed installer: PE headers, `shift` more bytes of image (which move
// the padding through all its lengths), a package, then what a signer adds.
struct SignedSample {
  Bytes file;
  size_t package_at;
  size_t package_end;
  size_t table_at;
};

// Everything before kH in the unsigned file is dropped, so only its package lands after the PE
// image and the shift bytes.
SignedSample Signed(bool pe32plus, size_t shift, const Bytes& unsigned_file = SamplePackage()) {
  SignedSample s;
  s.file = test::PeImage(pe32plus);
  s.file.resize(s.file.size() + shift, 0xCC);
  s.package_at = s.file.size();
  s.file.insert(s.file.end(), unsigned_file.begin() + kH, unsigned_file.end());
  s.package_end = s.file.size();
  test::AppendCertificateTable(s.file, pe32plus);
  // The table starts at the next multiple of 8 at or after the package's end. For example, a
  // package ending at 1003 gives a table at 1008 and five bytes of padding.
  s.table_at = (s.package_end + 7) / 8 * 8;
  return s;
}

TEST(VerifyPackage, SignedFileIsReadUpToItsCertificateTableAfterAnyPadding) {
  for (bool pe32plus : {false, true}) {
    // Each added byte of shift moves the package's end by one, so the eight shifts give every
    // padding length from 0 to 7.
    for (size_t shift = 0; shift < 8; ++shift) {
      const SignedSample s = Signed(pe32plus, shift);
      const std::string what = (pe32plus ? "PE32+, padding " : "PE32, padding ") + std::to_string(s.table_at - s.package_end);
      Loaded loaded;
      const PackageReport report = Verify(s.file, &loaded);
      ASSERT_EQ(report.check, PackageCheck::kOk) << what << ": " << DescribePackageCheck(report.check);
      EXPECT_EQ(report.certificate_table_offset, s.table_at) << what;
      EXPECT_EQ(report.certificate_table_size, 24u) << what;
      EXPECT_EQ(report.package_end, s.package_end) << what;
      EXPECT_EQ(report.header_offset, s.package_at) << what;
      EXPECT_EQ(loaded.names, (std::vector<std::string>{"readme.txt", "bin\\tool.exe"})) << what;
      ASSERT_EQ(loaded.records.size(), 2u);
      // Entry offsets are measured from where the package sits in this file, not from where it sat
      // in SamplePackage().
      EXPECT_EQ(loaded.records[1].offset, s.package_at + (kData - kH) + 5) << what;
    }
  }
  // A file with no PE headers reports no certificate table.
  EXPECT_EQ(Verify(SamplePackage()).certificate_table_size, 0u);
}

TEST(VerifyPackage, SignedFileStillFailsEachDamageToItsPackage) {
  const SignedSample good = Signed(false, 1);
  // A shift of 1 gives three padding bytes, so the padding case below can flip a byte inside them.
  ASSERT_EQ(good.table_at - good.package_end, 3u);
  const size_t data = good.package_at + (kData - kH);
  auto flip = [&](size_t at) {
    Bytes file = good.file;
    file[at] ^= 0x01;
    return file;
  };
  // Sample entries moved into a signed file; the table and its padding
  // are inside the file but outside the package.
  auto signed_entry = [](size_t i, void (*change)(DirectoryEntry&)) { return Signed(false, 1, WithEntry(i, change)).file; };
  // Eight zeros, one more than any signer pads with, right before the table.
  Bytes long_padding = SamplePackage();
  long_padding.insert(long_padding.end(), 8, 0);
  // A shift of 4 leaves no padding, so the eight zeros added to long_padding sit directly before
  // the table.
  ASSERT_EQ(Signed(false, 4).table_at, Signed(false, 4).package_end);
  const struct {
    const char* what;
    Bytes file;
    PackageCheck expected;
  } cases[] = {
      {"data bit", flip(data + 2), PackageCheck::kDataCrc},
      {"directory bit", flip(good.package_at + kHeaderSize + 3), PackageCheck::kDirectoryCrc},
      {"header bit", flip(good.package_at + 8), PackageCheck::kHeaderMismatch},
      {"trailer magic", flip(good.package_end - 1), PackageCheck::kNoTrailerBeforeCertificateTable},
      {"trailer version", flip(good.package_end - 5), PackageCheck::kNoTrailerBeforeCertificateTable},
      {"padding not zero", flip(good.package_end + 1), PackageCheck::kNoTrailerBeforeCertificateTable},
      {"eight zeros before the table", Signed(false, 4, long_padding).file, PackageCheck::kNoTrailerBeforeCertificateTable},
      {"entry runs into the padding", signed_entry(1, [](DirectoryEntry& e) { e.size = 7 + kTrailerSize + 1; }),
       PackageCheck::kEntryEndOutOfRange},
      {"entry starts at the padding", signed_entry(1, [](DirectoryEntry& e) { e.data_offset = 12 + kTrailerSize; }),
       PackageCheck::kEntryStartOutOfRange},
  };
  for (const auto& c : cases) {
    const PackageReport report = Verify(c.file);
    EXPECT_EQ(report.check, c.expected) << c.what << ": " << DescribePackageCheck(report.check);
    // The table is still located and reported even when the package inside the file fails.
    EXPECT_EQ(report.certificate_table_size, 24u) << c.what;
  }
}

// A table is the signer's only when data directory 4 is sound and locates
// one that ends the file; otherwise the file is read as an unsigned one,
// from its end, where this one has table bytes and no trailer.
TEST(VerifyPackage, EachBrokenHeaderRuleLeavesTheFileUnsigned) {
  // Every case starts from a PE32+ file with no padding, so the table immediately follows the
  // package.
  const bool pe32plus = true;
  const SignedSample good = Signed(pe32plus, 0);
  const size_t entry = test::CertificateEntryAt(pe32plus);
  auto with = [&](size_t at, uint32_t value) {
    Bytes file = good.file;
    test::Put32(file, at, value);
    return file;
  };
  auto byte = [&](size_t at, uint8_t value) {
    Bytes file = good.file;
    file[at] = value;
    return file;
  };
  // The file size is used below to place tables that end exactly where the file ends, or one byte
  // short of or past it.
  const uint32_t size = uint32_t(good.file.size());
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"no MZ", byte(1, 'X')},
      {"e_lfanew past the file", with(0x3C, size - 100)},
      {"e_lfanew where Windows looks no further", with(0x3C, 0x10000000)},
      {"no PE signature", byte(test::kPeOffset + 2, 1)},
      {"neither PE32 nor PE32+", with(test::OptionalHeaderAt(), 0x10C)},
      {"PE32 magic on a PE32+ header", with(test::OptionalHeaderAt(), 0x10B)},
      {"optional header too small for data directory 4", with(test::kPeOffset + 20, 112 + 5 * 8 - 1)},
      {"four data directories", with(test::DataDirectoriesAt(pe32plus) - 4, 4)},
      {"table size 0", with(entry + 4, 0)},
      {"table one byte short of the end", with(entry + 4, 23)},
      {"table one byte past the end", with(entry + 4, 25)},
      {"table starts inside the headers", [&] {
         Bytes file = with(entry, 8);
         test::Put32(file, entry + 4, size - 8);
         return file;
       }()},
  };
  for (const auto& c : cases) {
    const PackageReport report = Verify(c.file);
    // When no table is recognised, the trailer is looked for at the file's end, where table bytes
    // lie, so the signature check fails.
    EXPECT_EQ(report.check, PackageCheck::kBadTrailerSignature) << c.what << ": " << DescribePackageCheck(report.check);
    EXPECT_EQ(report.certificate_table_size, 0u) << c.what;
    EXPECT_EQ(report.package_end, c.file.size()) << c.what;
  }
  // An unsigned installer whose data directory 4 names something else
  // still opens from its end.
  Bytes file = test::PeImage(pe32plus);
  // Data directory 4 points at a range that does not end the file, so it is not treated as a
  // certificate table.
  test::Put32(file, entry, 0x100);
  test::Put32(file, entry + 4, 0x40);
  const Bytes sample = SamplePackage();
  file.insert(file.end(), sample.begin() + kH, sample.end());
  const PackageReport report = Verify(file);
  EXPECT_EQ(report.check, PackageCheck::kOk) << DescribePackageCheck(report.check);
  EXPECT_EQ(report.certificate_table_size, 0u);
}

TEST(VerifyPackage, EveryBitFlipInASignedFilesPackageOrPaddingIsCaughtButNotInTheTable) {
  const SignedSample good = Signed(false, 3);
  // A shift of 3 leaves padding between the package and the table, so padding bytes are also
  // flipped.
  ASSERT_GT(good.table_at, good.package_end);
  for (size_t byte = good.package_at; byte < good.file.size(); ++byte) {
    for (int bit = 0; bit < 8; ++bit) {
      Bytes file = good.file;
      file[byte] ^= uint8_t(1 << bit);
      const PackageCheck check = Verify(file).check;
      // Flips in the package or in the padding must fail, while flips inside the table must not.
      if (byte < good.table_at) {
        ASSERT_NE(check, PackageCheck::kOk) << "byte " << byte << " bit " << bit;
      } else {
        ASSERT_EQ(check, PackageCheck::kOk) << "table byte " << byte << ": the certificates are not ours to judge";
      }
    }
  }
}

}  // namespace
}  // namespace zt
