// Version 2: blocks, their checks, the streaming decoder and the writer.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "package/portable/block_encoder.h"
#include "package/portable/crc32.h"
#include "package/portable/lzma_sdk.h"
#include "package/portable/memory_source.h"
#include "package/portable/package_verify.h"
#include "package/portable/unpacked_stream.h"
#include "package/portable/x86_filter.h"
#include "pe_test_image.h"

namespace zt {
namespace {

using Bytes = std::vector<uint8_t>;

// Reads the PE file named by ZT_TEST_PE_FILE; when that gives no bytes it falls back to
// test::PeImage, so tests that need a PE run either way, and those that need a large one check its
// size themselves.
std::string RealPe() {
  std::ifstream in(ZT_TEST_PE_FILE, std::ios::binary);
  std::string pe((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (pe.empty()) {  // no stub built: a small image of our own
    const Bytes image = test::PeImage(false);
    pe.assign(image.begin(), image.end());
  }
  return pe;
}

// Random bytes do not shrink under LZMA, so they end up in stored blocks; the fixed seed makes
// packages built from them the same on every run.
std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string s(size, 0);
  for (char& c : s) c = char(random());
  return s;
}

// Lines with 97 different numbers, cut to exactly size bytes: text that LZMA shrinks well, used
// wherever an LZMA block is wanted.
std::string Text(size_t size) {
  std::string s;
  for (int i = 0; s.size() < size; ++i) s += "line " + std::to_string(i % 97) + ": the quick brown fox\r\n";
  s.resize(size);
  return s;
}

// What a KeepingSink collected: records and names in directory order, blocks in table order.
struct Loaded {
  std::vector<BlockRecord> blocks;
  std::vector<EntryRecord> records;
  std::vector<std::string> names;
};

// Names are copied with name_length, so a last name without a closing NUL, as in
// LastNameWithoutNulEndsAtTheNameArea, is still read whole.
class KeepingSink final : public EntrySink {
 public:
  explicit KeepingSink(Loaded& loaded, bool keeps_blocks = true) : loaded_(loaded), keeps_blocks_(keeps_blocks) {}
  bool Begin(uint32_t, const char*, size_t) override { return true; }
  bool Add(const EntryRecord& record) override {
    loaded_.records.push_back(record);
    loaded_.names.emplace_back(record.name, record.name_length);
    return true;
  }
  // Returning false makes VerifyPackage refuse a version-2 package as kBlocksUnsupported before
  // any entry is added.
  bool KeepsBlocks() const override { return keeps_blocks_; }
  bool BeginBlocks(uint32_t) override { return true; }
  bool AddBlock(const BlockRecord& block) override {
    loaded_.blocks.push_back(block);
    return true;
  }

 private:
  Loaded& loaded_;
  bool keeps_blocks_;
};

// Without loaded, what the sink collects goes into a local and is dropped; only the report is
// returned.
PackageReport Verify(const Bytes& file, Loaded* loaded = nullptr, bool keeps_blocks = true) {
  Loaded ignored;
  MemorySource source(file.data(), file.size());
  KeepingSink sink(loaded ? *loaded : ignored, keeps_blocks);
  return VerifyPackage(source, sink);
}

// The whole unpacked stream, read in pieces of `piece` bytes; empty and
// *ok false when a read fails.
std::string ReadStream(const Bytes& file, uint64_t data_start, const std::vector<BlockRecord>& blocks, uint32_t piece,
                       uint64_t size, bool* ok) {
  MemorySource source(file.data(), file.size());
  UnpackedStream stream;
  *ok = stream.Open(source, data_start, blocks.data(), uint32_t(blocks.size()));
  std::string out;
  std::string buffer(piece, 0);
  // Each read takes min(piece, left) bytes, e.g. 10 bytes in pieces of 4 are read as 4, 4 and 2;
  // the first failed read ends the loop.
  for (uint64_t left = size; *ok && left != 0;) {
    const uint32_t n = left < piece ? uint32_t(left) : piece;
    *ok = stream.Read(&buffer[0], n);
    out.append(buffer, 0, n);
    left -= n;
  }
  return *ok ? out : std::string();
}

// One block as Assemble should lay it out: the method to ask EncodeBlock for and the unpacked
// bytes.
struct PlannedBlock {
  BlockMethod method;
  std::string bytes;  // unpacked
};

// A package laid out block by block, for layouts the writer would not
// choose on small inputs. The items' contents are the blocks' bytes back
// to back.
Bytes Assemble(const std::vector<PackageItem>& items, const std::vector<PlannedBlock>& planned) {
  std::vector<BlockRecord> blocks;
  Bytes data;
  for (const PlannedBlock& p : planned) {
    BlockRecord record;
    Bytes packed;
    EXPECT_TRUE(EncodeBlock(reinterpret_cast<const uint8_t*>(p.bytes.data()), uint32_t(p.bytes.size()), p.method,
                            LzmaSettings(), &record, &packed));
    // EncodeBlock falls back to stored where packing does not shrink the bytes; the layouts built
    // here depend on the method asked for, so that fallback fails the test.
    EXPECT_EQ(record.method, p.method) << "a planned block came out stored";
    blocks.push_back(record);
    data.insert(data.end(), packed.begin(), packed.end());
  }
  PackagePlan plan;
  // PlanPackage is given only the items and the block records, not the packed bytes, so the data
  // CRC is filled in after it.
  EXPECT_TRUE(PlanPackage(items, blocks, &plan));
  plan.header.data_crc32 = Crc32(data.data(), data.size());
  uint8_t header[kHeaderSize], trailer[kTrailerSize];
  EncodeHeader(plan.header, header);
  EncodeTrailer(plan.header, trailer);
  // Header, directory, packed data, trailer, in that order; header and trailer are encoded from
  // the same PackageHeader.
  Bytes file(kHeaderSize + plan.directory.size() + data.size() + kTrailerSize);
  auto at = std::copy(header, header + kHeaderSize, file.begin());
  at = std::copy(plan.directory.begin(), plan.directory.end(), at);
  at = std::copy(data.begin(), data.end(), at);
  std::copy(trailer, trailer + kTrailerSize, at);
  return file;
}

// Only name and size are set; the other fields keep PackageItem's defaults.
PackageItem Item(const std::string& name, uint64_t size) {
  PackageItem item;
  item.name = name;
  item.size = size;
  return item;
}

// Every kind of block: the settings file stored, a text LZMA block, the
// rest of that text and a PE file through the x86 filter, random bytes
// stored; an entry runs across the second block boundary, one is empty.
struct Sample {
  std::vector<PackageItem> items;
  std::vector<std::string> contents;
  Bytes file;
};

// Built once on first use and shared by every test that reads it; tests that damage it work on a
// copy.
const Sample& TheSample() {
  static const Sample sample = [] {
    Sample s;
    const std::string settings = "[Setup]\r\nCaption=Sample\r\n";
    const std::string text = Text(30000);
    const std::string pe = RealPe().substr(0, 40000);
    const std::string random = RandomBytes(5000, 3);
    s.items = {Item(kSettingsEntryName, settings.size()), Item("readme.txt", text.size()), Item("empty", 0),
               Item("bin\\tool.exe", pe.size()), Item("random.bin", random.size())};
    s.contents = {settings, text, "", pe, random};
    // The settings file is 25 bytes; block 1 takes the first 20000 bytes of readme.txt and block 2
    // the last 10000 followed by the PE, and "empty" adds no bytes between them.
    s.file = Assemble(s.items, {{kMethodStored, settings},
                                {kMethodLzma, text.substr(0, 20000)},
                                {kMethodLzmaX86, text.substr(20000) + pe},
                                {kMethodStored, random}});
    return s;
  }();
  return sample;
}

// Positions inside TheSample().file.
struct Layout {
  size_t directory, names, blocks, tail, data;
  size_t packed[4];  // where each block's packed bytes begin
};

// Works from the header alone: entries follow the header, names follow the entries, and the block
// table ends at the tail that closes the directory, whose first 32-bit word gives the block count
// and so the table's start. Each block record begins with its 64-bit packed size, and adding those
// sizes places each block's data; only four are placed, as packed holds four.
Layout LayoutOf(const Bytes& file) {
  uint8_t bytes[kHeaderSize];
  std::copy_n(file.begin(), kHeaderSize, bytes);
  const PackageHeader h = DecodeHeader(bytes);
  Layout l;
  l.directory = kHeaderSize;
  l.names = l.directory + h.entry_count * kDirectoryEntrySize;
  l.tail = l.directory + h.directory_size - kBlockTableTailSize;
  const uint32_t count = LoadU32(file.data() + l.tail);
  l.blocks = l.tail - count * kBlockRecordSize;
  l.data = l.directory + h.directory_size;
  size_t at = l.data;
  for (uint32_t i = 0; i < count && i < 4; ++i) {
    l.packed[i] = at;
    at += size_t(LoadU64(file.data() + l.blocks + i * kBlockRecordSize));
  }
  return l;
}

// Makes the directory CRC, the header and the trailer agree with a change
// made inside the directory, so that only the later checks can catch it.
void MendDirectoryCrc(Bytes& file) {
  uint8_t bytes[kHeaderSize];
  std::copy_n(file.begin(), kHeaderSize, bytes);
  PackageHeader h = DecodeHeader(bytes);
  // The CRC covers directory_size bytes after the header, so a change to directory_size must be
  // written into the header before this is called.
  h.directory_crc32 = Crc32(file.data() + kHeaderSize, h.directory_size);
  EncodeHeader(h, bytes);
  std::copy_n(bytes, kHeaderSize, file.begin());
  uint8_t trailer[kTrailerSize];
  EncodeTrailer(h, trailer);
  std::copy_n(trailer, kTrailerSize, file.end() - kTrailerSize);
}

// The exact bytes for one 3-byte entry with attributes 0x20, compared whole, so any change to the
// encoding shows here.
TEST(PackageV2, ProducedLayoutMatchesTheWorkedExample) {
  PackageItem a = Item("a", 3);
  a.attributes = 0x20;
  const Bytes file = BuildPackageV2({a}, {"abc"});
  const char* hex =
      "5a514152320d0a000100000030bee5f04a000000c241243503000000000000000000000020000000000000000000000003000000"
      "000000000000000000000000610003000000000000000300000000000000c241243500000000000000000000000001000000000000"
      "006162630300000000000000c24124354a00000030bee5f001000000320d0a005a514152";
  Bytes expected;
  // Each pair of hex digits becomes one byte.
  for (const char* p = hex; *p; p += 2) expected.push_back(uint8_t(std::stoi(std::string(p, 2), nullptr, 16)));
  EXPECT_EQ(file, expected);
}

// Pieces of 1, 7, 4096 and 65536 bytes make reads end inside entries and inside blocks and cross
// block boundaries; then each entry is read alone with ReadUnpacked.
TEST(PackageV2, EveryBlockKindRoundTripsThroughTheStream) {
  const Sample& s = TheSample();
  Loaded loaded;
  const PackageReport report = Verify(s.file, &loaded);
  ASSERT_EQ(report.check, PackageCheck::kOk) << DescribePackageCheck(report.check);
  ASSERT_EQ(loaded.blocks.size(), 4u);
  EXPECT_EQ(report.block_count, 4u);
  EXPECT_EQ(loaded.names, (std::vector<std::string>{kSettingsEntryName, "readme.txt", "empty", "bin\\tool.exe", "random.bin"}));
  std::string all;
  for (size_t i = 0; i < s.items.size(); ++i) {
    EXPECT_EQ(loaded.records[i].offset, all.size()) << "entries address the unpacked stream";
    all += s.contents[i];
  }
  EXPECT_EQ(report.unpacked_size, all.size());
  for (uint32_t piece : {1u, 7u, 4096u, 65536u}) {
    bool ok = false;
    EXPECT_EQ(ReadStream(s.file, report.data_start, loaded.blocks, piece, all.size(), &ok), all) << "pieces of " << piece;
    EXPECT_TRUE(ok) << "pieces of " << piece;
  }
  // One entry at a time, as the settings file is read: directly from a
  // stored block, or by decoding from the start of the block that holds it.
  MemorySource source(s.file.data(), s.file.size());
  for (size_t i = 0; i < s.items.size(); ++i) {
    std::string entry(s.contents[i].size(), 0);
    EXPECT_TRUE(ReadUnpacked(source, report.data_start, loaded.blocks.data(), uint32_t(loaded.blocks.size()),
                             loaded.records[i].offset, uint32_t(entry.size()), &entry[0]))
        << loaded.names[i];
    EXPECT_EQ(entry, s.contents[i]) << loaded.names[i];
  }
}

// Skip passes over all but the last 10 bytes; at the end a 0-byte read succeeds, while one byte
// more fails and sets failed().
TEST(PackageV2, StreamSkipsAndStopsAtTheEnd) {
  const Sample& s = TheSample();
  Loaded loaded;
  const PackageReport report = Verify(s.file, &loaded);
  ASSERT_EQ(report.check, PackageCheck::kOk);
  std::string all;
  for (const std::string& c : s.contents) all += c;
  MemorySource source(s.file.data(), s.file.size());
  UnpackedStream stream;
  ASSERT_TRUE(stream.Open(source, report.data_start, loaded.blocks.data(), uint32_t(loaded.blocks.size())));
  ASSERT_TRUE(stream.Skip(all.size() - 10));
  std::string last(10, 0);
  ASSERT_TRUE(stream.Read(&last[0], 10));
  EXPECT_EQ(last, all.substr(all.size() - 10));
  EXPECT_TRUE(stream.Read(&last[0], 0));
  EXPECT_FALSE(stream.Read(&last[0], 1)) << "past the end";
  EXPECT_TRUE(stream.failed());
}

// One damaged copy of the sample and the check it must fail.
struct Damage {
  const char* what;
  Bytes file;
  PackageCheck expected;
};

// Changes to the directory go through field, which mends the CRCs so the damage reaches the check
// named; changes to packed bytes are left unmended for the data CRC to catch.
std::vector<Damage> Damages() {
  const Bytes good = TheSample().file;
  const Layout l = LayoutOf(good);
  std::vector<Damage> cases;
  // Changes a directory field and mends the CRC.
  auto field = [&](const char* what, PackageCheck expected, auto change) {
    Bytes file = good;
    change(file.data());
    MendDirectoryCrc(file);
    cases.push_back({what, file, expected});
  };
  // From the changes below, a block record holds packed_size at +0, unpacked_size at +8, method at
  // +12, flags at +13 and properties from +20 with the dictionary size at +21; an entry holds its
  // name offset at +0, offset at +8 and size at +16.
  auto block = [&](size_t i) { return l.blocks + i * kBlockRecordSize; };
  auto entry = [&](size_t i) { return l.directory + i * kDirectoryEntrySize; };

  field("tail's reserved word", PackageCheck::kDirectoryReservedNotZero, [&](uint8_t* f) { f[l.tail + 7] = 1; });
  // The block table must fit between the start of the names and the tail, so one record more than
  // that room holds is refused.
  field("block_count one more than fits", PackageCheck::kBlockTableTooLarge,
        [&](uint8_t* f) { StoreU32(f + l.tail, uint32_t((l.tail - l.names) / kBlockRecordSize) + 1); });
  // 0x08000001 * 32 is 2^32 + 32, which wraps to 32 in 32-bit arithmetic and would look small
  // enough.
  field("block_count times 32 wraps 32 bits", PackageCheck::kBlockTableTooLarge,
        [&](uint8_t* f) { StoreU32(f + l.tail, 0x08000001u); });
  // Four reserved positions in block 1's record, each set to 0x80 in turn.
  for (size_t at : {13, 15, 25, 31}) {
    field("a block's reserved byte", PackageCheck::kBlockReservedNotZero, [&](uint8_t* f) { f[block(1) + at] = 0x80; });
  }
  field("method 3", PackageCheck::kBlockMethodUnknown, [&](uint8_t* f) { f[block(1) + 12] = 3; });
  field("method 255", PackageCheck::kBlockMethodUnknown, [&](uint8_t* f) { f[block(2) + 12] = 0xFF; });
  // unpacked_size must lie from 1 to kMaxBlockSize; 0 and kMaxBlockSize + 1 are both refused.
  field("unpacked_size 0", PackageCheck::kBlockSizeOutOfRange, [&](uint8_t* f) { StoreU32(f + block(1) + 8, 0); });
  field("unpacked_size 64 MiB + 1", PackageCheck::kBlockSizeOutOfRange,
        [&](uint8_t* f) { StoreU32(f + block(1) + 8, kMaxBlockSize + 1); });
  field("stored packed_size one more", PackageCheck::kStoredBlockSizeMismatch,
        [&](uint8_t* f) { StoreU64(f + block(0), LoadU64(f + block(0)) + 1); });
  // Properties are checked on a stored block too: 225 is refused for block 3 as it is for the LZMA
  // block 1.
  field("stored block with invalid properties", PackageCheck::kBlockPropertiesInvalid,
        [&](uint8_t* f) { f[block(3) + 20] = 225; });
  field("lc/lp/pb byte 225", PackageCheck::kBlockPropertiesInvalid, [&](uint8_t* f) { f[block(1) + 20] = 225; });
  field("dictionary 64 MiB + 1", PackageCheck::kBlockPropertiesInvalid,
        [&](uint8_t* f) { StoreU32(f + block(2) + 21, kMaxDictionarySize + 1); });
  // Packed sizes must add up to the data between directory and trailer: one more, one less, or a
  // sum that wraps 64 bits are refused alike.
  field("LZMA packed_size one more", PackageCheck::kPackedSizesMismatch,
        [&](uint8_t* f) { StoreU64(f + block(1), LoadU64(f + block(1)) + 1); });
  field("LZMA packed_size one less", PackageCheck::kPackedSizesMismatch,
        [&](uint8_t* f) { StoreU64(f + block(2), LoadU64(f + block(2)) - 1); });
  field("packed_size wraps 64 bits", PackageCheck::kPackedSizesMismatch,
        [&](uint8_t* f) { StoreU64(f + block(1), ~uint64_t(0)); });
  field("an unpacked_size one more", PackageCheck::kUnpackedDataNotCovered,
        [&](uint8_t* f) { StoreU32(f + block(1) + 8, LoadU32(f + block(1) + 8) + 1); });
  // l.blocks - l.names is the name area's length, so this offset points just past the last name.
  field("name offset at the name area's end", PackageCheck::kNameOffsetOutOfRange,
        [&](uint8_t* f) { StoreU32(f + entry(1), uint32_t(l.blocks - l.names)); });
  // Entries must tile the unpacked stream in order, starting at offset 0 and leaving no gap.
  field("first entry not at 0", PackageCheck::kEntryNotContiguous, [&](uint8_t* f) { StoreU64(f + entry(0) + 8, 1); });
  field("a gap before an entry", PackageCheck::kEntryNotContiguous,
        [&](uint8_t* f) { StoreU64(f + entry(3) + 8, LoadU64(f + entry(3) + 8) + 1); });
  // No entry may run past the blocks' unpacked end, and a size of 2^64 - 1 must not wrap around to
  // pass.
  field("last entry one byte longer", PackageCheck::kEntryPastUnpackedEnd,
        [&](uint8_t* f) { StoreU64(f + entry(4) + 16, LoadU64(f + entry(4) + 16) + 1); });
  field("entry size wraps 64 bits", PackageCheck::kEntryPastUnpackedEnd,
        [&](uint8_t* f) { StoreU64(f + entry(1) + 16, ~uint64_t(0)); });
  field("last entry one byte shorter", PackageCheck::kUnpackedDataNotCovered,
        [&](uint8_t* f) { StoreU64(f + entry(4) + 16, LoadU64(f + entry(4) + 16) - 1); });
  // Sets the header word at +8 to one more entry than fits beside the tail; MendDirectoryCrc
  // decodes and re-encodes the header, so the value stays.
  field("directory too small for its entries and tail", PackageCheck::kDirectoryTooSmall, [&](uint8_t* f) {
    StoreU32(f + 8, uint32_t((l.data - l.directory - kBlockTableTailSize) / kDirectoryEntrySize) + 1);
  });
  // One flipped bit in the second packed byte of each block, left unmended, so the data CRC fails.
  for (size_t i = 0; i < 4; ++i) {
    Bytes file = good;
    file[l.packed[i] + 1] ^= 0x10;
    cases.push_back({"a packed byte", file, PackageCheck::kDataCrc});
  }
  // The byte 8 from the end set to '3', as the case name says, so the trailer's signature is not
  // recognised.
  Bytes version3 = good;
  version3[version3.size() - 8] = '3';
  cases.push_back({"trailer says version 3", version3, PackageCheck::kBadTrailerSignature});
  return cases;
}

// Verify runs a second time only so that the failure message can name the check it found.
TEST(PackageV2, RejectsEachBrokenRule) {
  for (const Damage& d : Damages()) {
    EXPECT_EQ(Verify(d.file).check, d.expected) << d.what << ": " << DescribePackageCheck(Verify(d.file).check);
  }
}

// Method 7 at +12 of block 2: the report names block 2 in bad_block as well as the check.
TEST(PackageV2, PerBlockChecksNameTheBlock) {
  Bytes file = TheSample().file;
  const Layout l = LayoutOf(file);
  file[l.blocks + 2 * kBlockRecordSize + 12] = 7;
  MendDirectoryCrc(file);
  const PackageReport report = Verify(file);
  EXPECT_EQ(report.check, PackageCheck::kBlockMethodUnknown);
  EXPECT_EQ(report.bad_block, 2u);
}

// The refusal comes before any entry reaches the sink, so records stay empty.
TEST(PackageV2, AReaderThatKeepsNoBlocksRefusesTheWholePackage) {
  Loaded loaded;
  EXPECT_EQ(Verify(TheSample().file, &loaded, false).check, PackageCheck::kBlocksUnsupported);
  EXPECT_TRUE(loaded.records.empty());
}

TEST(PackageV2, AcceptsTheBoundsThemselves) {
  // A 64 MiB dictionary on a small block: allowed, and decoded with a
  // dictionary the block's size.
  const std::string text = Text(10000);
  Bytes file = Assemble({Item("a", text.size())}, {{kMethodLzma, text}});
  const Layout l = LayoutOf(file);
  // +21 of the only block record is the dictionary size, set here to the largest allowed.
  StoreU32(file.data() + l.blocks + 21, kMaxDictionarySize);
  MendDirectoryCrc(file);
  Loaded loaded;
  const PackageReport report = Verify(file, &loaded);
  ASSERT_EQ(report.check, PackageCheck::kOk) << DescribePackageCheck(report.check);
  bool ok = false;
  EXPECT_EQ(ReadStream(file, report.data_start, loaded.blocks, 65536, text.size(), &ok), text);
  // No blocks at all: empty entries only.
  const Bytes empty = Assemble({Item("x", 0), Item("y", 0)}, {});
  EXPECT_EQ(Verify(empty).check, PackageCheck::kOk);
}

// Drops the NUL after the only name, the byte just before the block table, so that name must end
// where the name area ends.
TEST(PackageV2, LastNameWithoutNulEndsAtTheNameArea) {
  const std::string text = Text(100);
  Bytes file = Assemble({Item("abc", text.size())}, {{kMethodLzma, text}});
  const Layout l = LayoutOf(file);
  file.erase(file.begin() + ptrdiff_t(l.blocks) - 1);  // the NUL
  uint8_t bytes[kHeaderSize];
  std::copy_n(file.begin(), kHeaderSize, bytes);
  PackageHeader h = DecodeHeader(bytes);
  // The file is one byte shorter, so the directory must be too, or the tail would be read one byte
  // late.
  h.directory_size -= 1;
  EncodeHeader(h, bytes);
  std::copy_n(bytes, kHeaderSize, file.begin());
  MendDirectoryCrc(file);
  Loaded loaded;
  ASSERT_EQ(Verify(file, &loaded).check, PackageCheck::kOk);
  EXPECT_EQ(loaded.names, std::vector<std::string>{"abc"});
}

// As if the packed data's CRC-32 had matched by chance: the stream alone
// must still refuse a damaged block, at the latest on its last byte.
TEST(UnpackedStream, CatchesDamageThatThePackedCrcMissed) {
  const Sample& s = TheSample();
  Loaded loaded;
  const PackageReport report = Verify(s.file, &loaded);
  ASSERT_EQ(report.check, PackageCheck::kOk);
  const Layout l = LayoutOf(s.file);
  // The sum of all entry sizes, the length needed to read every block to its last byte.
  uint64_t total = 0;
  for (const std::string& c : s.contents) total += c.size();
  struct Case {
    std::string what;
    Bytes file;
    std::vector<BlockRecord> blocks;
  };
  std::vector<Case> cases;
  // The damage is in the block records handed to the stream, not in the file, so VerifyPackage
  // never sees it.
  auto with_blocks = [&](const std::string& what, auto change) {
    std::vector<BlockRecord> blocks = loaded.blocks;
    change(blocks);
    cases.push_back({what, s.file, blocks});
  };
  for (size_t i = 0; i < 4; ++i) {
    with_blocks("unpacked CRC of block " + std::to_string(i), [i](auto& b) { b[i].unpacked_crc32 ^= 1; });
  }
  // One packed byte too few or too many for an LZMA block, and one unpacked byte short or extra,
  // must each make the read fail.
  with_blocks("LZMA block one packed byte short", [](auto& b) { b[1].packed_size -= 1; });
  with_blocks("LZMA block with one packed byte extra", [](auto& b) { b[1].packed_size += 1; });
  with_blocks("x86 block one unpacked byte short", [](auto& b) { b[2].unpacked_size -= 1; });
  with_blocks("LZMA block one unpacked byte long", [](auto& b) { b[1].unpacked_size += 1; });
  // Every byte of the text block's packed data and every 23rd of the x86
  // block's, one bit each.
  for (size_t i = 1; i <= 2; ++i) {
    for (size_t at = l.packed[i]; at < l.packed[i] + loaded.blocks[i].packed_size; at += i == 1 ? 1 : 23) {
      Bytes file = s.file;
      // The bit flipped is at % 8, so the positions cycle through all eight bits.
      file[at] ^= uint8_t(1 << (at % 8));
      cases.push_back({"bit in block " + std::to_string(i) + " at " + std::to_string(at), file, loaded.blocks});
    }
  }
  for (const Case& c : cases) {
    bool ok = true;
    // The bytes read are ignored; only ok matters.
    ReadStream(c.file, report.data_start, c.blocks, 65536, total, &ok);
    EXPECT_FALSE(ok) << c.what;
  }
}

// With the block's CRC changed, reading all but its last byte still succeeds, since the CRC is
// compared when the last byte is read; after that every read fails, even one of 0 bytes.
TEST(UnpackedStream, ChecksABlockOnItsLastByteAndStaysFailed) {
  const std::string text = Text(5000);
  const Bytes file = Assemble({Item("a", text.size())}, {{kMethodLzma, text}});
  Loaded loaded;
  const PackageReport report = Verify(file, &loaded);
  ASSERT_EQ(report.check, PackageCheck::kOk);
  loaded.blocks[0].unpacked_crc32 ^= 1;
  MemorySource source(file.data(), file.size());
  UnpackedStream stream;
  ASSERT_TRUE(stream.Open(source, report.data_start, loaded.blocks.data(), 1));
  std::string out(text.size(), 0);
  EXPECT_TRUE(stream.Read(&out[0], uint32_t(text.size() - 1)));
  EXPECT_FALSE(stream.Read(&out[0], 1));
  EXPECT_FALSE(stream.Read(&out[0], 0)) << "a failed stream stays failed";
  EXPECT_TRUE(stream.failed());
}

TEST(UnpackedStream, RefusesAStreamWithAnEndMark) {
  // The unpacked size is known, so the end mark is packed bytes past the
  // block's end: damage, like any other leftover.
  const std::string text = Text(3000);
  // The 1 passed to LzmaEncode asks for an end mark; the properties are written straight into the
  // block record.
  CLzmaEncProps props;
  LzmaEncProps_Init(&props);
  props.dictSize = 1 << 16;
  Bytes packed(text.size() + 100);
  SizeT packed_size = packed.size();
  BlockRecord block;
  SizeT props_size = kLzmaPropertiesSize;
  // The SDK's allocator interface, backed by plain malloc and free.
  ISzAlloc alloc = {[](void*, size_t n) { return malloc(n); }, [](void*, void* p) { free(p); }};
  ASSERT_EQ(LzmaEncode(packed.data(), &packed_size, reinterpret_cast<const uint8_t*>(text.data()), text.size(), &props,
                       block.properties, &props_size, 1, nullptr, &alloc, &alloc),
            SZ_OK);
  packed.resize(packed_size);
  block.packed_size = packed_size;
  block.unpacked_size = uint32_t(text.size());
  block.method = kMethodLzma;
  block.unpacked_crc32 = Crc32(text.data(), text.size());
  bool ok = true;
  // The packed bytes alone stand for the data area, with data_start 0; no package is built around
  // them.
  ReadStream(packed, 0, {block}, 65536, text.size(), &ok);
  EXPECT_FALSE(ok);
}

// For random bytes either method falls back to stored, with the bytes unchanged and the properties
// zero; a single byte is stored too.
TEST(BlockEncoder, StoresWhatLzmaCannotShrink) {
  const std::string random = RandomBytes(10000, 4);
  BlockRecord record;
  Bytes packed;
  for (BlockMethod method : {kMethodLzma, kMethodLzmaX86}) {
    ASSERT_TRUE(EncodeBlock(reinterpret_cast<const uint8_t*>(random.data()), uint32_t(random.size()), method,
                            LzmaSettings(), &record, &packed));
    EXPECT_EQ(record.method, kMethodStored);
    EXPECT_EQ(record.packed_size, random.size());
    EXPECT_EQ(std::string(packed.begin(), packed.end()), random);
    EXPECT_EQ(record.properties[0] | record.properties[4], 0);
  }
  ASSERT_TRUE(EncodeBlock(reinterpret_cast<const uint8_t*>("x"), 1, kMethodLzma, LzmaSettings(), &record, &packed));
  EXPECT_EQ(record.method, kMethodStored);
}

// With default settings, 100000 bytes of text shrink below a tenth.
TEST(BlockEncoder, UsesTheDefaultsAndShrinksTheDictionaryToTheBlock) {
  const std::string text = Text(100000);
  BlockRecord record;
  Bytes packed;
  ASSERT_TRUE(EncodeBlock(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), kMethodLzma,
                          LzmaSettings(), &record, &packed));
  EXPECT_EQ(record.method, kMethodLzma);
  EXPECT_LT(record.packed_size, text.size() / 10);
  // The properties byte is (pb * 5 + lp) * 9 + lc: pb 2, lp 0 and lc 3 give 93.
  EXPECT_EQ(record.properties[0], (2 * 5 + 0) * 9 + 3) << "lc3 lp0 pb2";
  // LZMA dictionary sizes are 2^n or 3 * 2^n: 3 << 15 is 98304, below 100000, so the next is 2 <<
  // 16, 131072.
  EXPECT_EQ(LzmaDictionarySize(record), 2u << 16) << "the SDK's next size up from 100000 bytes";
}

// The writer on a payload like a real one: the settings file, text, random
// bytes, a PE file from the build, empty entries.
TEST(BlockPackageWriter, GroupsEntriesAndRoundTrips) {
  const std::string pe = RealPe();
  const std::vector<std::string> contents = {"[Setup]\r\nCaption=x\r\n", Text(50000), "", RandomBytes(3000, 5), pe, ""};
  std::vector<PackageItem> items = {Item(kSettingsEntryName, 0), Item("doc\\readme.txt", 0), Item("empty", 0),
                                    Item("data.bin", 0), Item("tool.exe", 0), Item("last", 0)};
  // Sizes are taken from the contents, since BuildPackageV2 returns empty when the two disagree.
  for (size_t i = 0; i < items.size(); ++i) items[i].size = contents[i].size();
  const Bytes file = BuildPackageV2(items, contents);
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(BuildPackageV2(items, contents), file) << "deterministic";
  Loaded loaded;
  const PackageReport report = Verify(file, &loaded);
  ASSERT_EQ(report.check, PackageCheck::kOk) << DescribePackageCheck(report.check);
  // The settings file is stored in its own block and everything after it shares one block, which
  // is filtered because it holds a PE.
  ASSERT_EQ(loaded.blocks.size(), 2u);
  EXPECT_EQ(loaded.blocks[0].method, kMethodStored);
  EXPECT_EQ(loaded.blocks[0].unpacked_size, contents[0].size());
  EXPECT_EQ(loaded.blocks[1].method, kMethodLzmaX86) << "the block holds a PE file";
  std::string all;
  for (const std::string& c : contents) all += c;
  bool ok = false;
  EXPECT_EQ(ReadStream(file, report.data_start, loaded.blocks, 65536, all.size(), &ok), all);

  // Without the PE file the block is plain LZMA; random bytes alone, stored.
  const Bytes text_only = BuildPackageV2({Item("a.txt", 50000)}, {Text(50000)});
  Loaded text_loaded;
  ASSERT_EQ(Verify(text_only, &text_loaded).check, PackageCheck::kOk);
  EXPECT_EQ(text_loaded.blocks.at(0).method, kMethodLzma);
  const Bytes random_only = BuildPackageV2({Item("r", 4000)}, {RandomBytes(4000, 6)});
  Loaded random_loaded;
  ASSERT_EQ(Verify(random_only, &random_loaded).check, PackageCheck::kOk);
  EXPECT_EQ(random_loaded.blocks.at(0).method, kMethodStored);
  // Contents that do not add up to the items' sizes.
  EXPECT_TRUE(BuildPackageV2({Item("a", 3)}, {"ab"}).empty());
  EXPECT_TRUE(BuildPackageV2({Item("a", 3)}, {"abcd"}).empty());
}

// The filter pays where calls, made absolute, repeat more than they did
// relative: in a program, not in copies of one piece of code placed apart.
TEST(BlockPackageWriter, FiltersWhereCallsRepeatAsTargets) {
  const std::string pe = RealPe();
  if (pe.size() < 30000) GTEST_SKIP() << "needs the built stub";
  // Eight copies of one 20000-byte stretch of the PE after "MZ", each followed by a different
  // number of blanks, for which plain LZMA must be chosen.
  std::string copies = "MZ";
  for (int i = 1; i <= 8; ++i) copies += pe.substr(1024, 20000) + std::string(i, ' ');
  for (const auto& [contents, method] : {std::pair<std::string, BlockMethod>{pe, kMethodLzmaX86}, {copies, kMethodLzma}}) {
    Loaded loaded;
    ASSERT_EQ(Verify(BuildPackageV2({Item("a.exe", contents.size())}, {contents}), &loaded).check, PackageCheck::kOk);
    EXPECT_EQ(loaded.blocks.at(0).method, method) << contents.size();
  }
}

TEST(BlockPackageWriter, SplitsAtSixtyFourMiBWhateverThePieces) {
  // Zeros at level 0 pack fast: the test is about where blocks end.
  const std::string big(kMaxBlockSize + 3, '\0');
  // Entries of 5, kMaxBlockSize + 3 and 2 bytes give blocks of 5 bytes, kMaxBlockSize, and 3 + 2 =
  // 5 bytes.
  const std::vector<PackageItem> items = {Item(kSettingsEntryName, 5), Item("big", big.size()), Item("small", 2)};
  LzmaSettings fast;
  fast.level = 0;
  // The writer works in steps: Plan, then Start for the leading bytes, AddData for the contents in
  // pieces of any size, then Finish, which returns those leading bytes with their final values and
  // the trailer.
  BlockPackageWriter writer(items, fast);
  ASSERT_TRUE(writer.Plan());
  Bytes file = writer.Start();
  const size_t start_size = file.size();
  // Pieces that straddle the entries' and the blocks' ends.
  std::string all = "[a]\r\n" + big + "MZ";
  // Pieces of 1, 4, 13, 40, 121 bytes and so on (piece * 3 + 1), the last clipped to what remains.
  for (size_t at = 0, piece = 1; at < all.size(); at += piece, piece = piece * 3 + 1) {
    ASSERT_TRUE(writer.AddData(all.data() + at, std::min(piece, all.size() - at), &file));
  }
  Bytes start;
  uint8_t trailer[kTrailerSize];
  ASSERT_TRUE(writer.Finish(&start, trailer));
  // Finish's start is written over Start's bytes in place, so it must be just as long.
  ASSERT_EQ(start.size(), start_size);
  std::copy(start.begin(), start.end(), file.begin());
  file.insert(file.end(), trailer, trailer + kTrailerSize);
  Loaded loaded;
  const PackageReport report = Verify(file, &loaded);
  ASSERT_EQ(report.check, PackageCheck::kOk) << DescribePackageCheck(report.check);
  ASSERT_EQ(loaded.blocks.size(), 3u);
  EXPECT_EQ(loaded.blocks[0].unpacked_size, 5u);
  EXPECT_EQ(loaded.blocks[0].method, kMethodStored);
  EXPECT_EQ(loaded.blocks[1].unpacked_size, kMaxBlockSize);
  EXPECT_EQ(loaded.blocks[1].method, kMethodLzma);
  EXPECT_EQ(loaded.blocks[2].unpacked_size, 5u);
  EXPECT_EQ(loaded.blocks[2].method, kMethodStored) << "5 bytes do not pack";
  bool ok = false;
  EXPECT_TRUE(ReadStream(file, report.data_start, loaded.blocks, 65536, all.size(), &ok) == all);
}

// One chain of 32 KiB blocks after the settings file's: text; a PE file
// through the filter; random bytes R, stored, then R again, which packs to
// almost nothing only if the stored block's bytes joined the dictionary; a
// PE file that LZMA cannot shrink, stored although the block after it was
// first packed after its filtered bytes; and a file that begins with that
// one's first bytes, so that packing it after the wrong bytes shows.
struct Chain {
  std::vector<PackageItem> items;
  std::vector<std::string> contents;
  std::string all;
  LzmaSettings settings;
};

// With 32 KiB blocks, a.txt's 40000 bytes fill block 1 and the first 7232 of block 2, where the
// 25536 bytes of tool.exe fill the rest; noise.bin's two halves take blocks 3 and 4.
const Chain& TheChain() {
  static const Chain chain = [] {
    Chain c;
    const std::string noise = RandomBytes(32768, 8);
    std::string setup = "MZ" + RandomBytes(32766, 9);
    // Calls to one function: the filter's count says that it pays, yet LZMA
    // still cannot shrink the block that the file fills.
    for (size_t at = 2; at + 5 <= setup.size(); at += 2048) {
      setup[at] = '\xE8';
      // Each E8 operand is 0x400000 minus the position after the call, so once that position is
      // added every call points to the same address.
      StoreU32(reinterpret_cast<uint8_t*>(&setup[at + 1]), uint32_t(0x400000 - (at + 5)));
    }
    c.contents = {"[Setup]\r\n", Text(40000), (RealPe() + Text(25536)).substr(0, 25536), noise + noise, setup,
                  setup.substr(0, 4000) + Text(16000)};
    const char* names[] = {kSettingsEntryName, "a.txt", "tool.exe", "noise.bin", "setup.exe", "after.txt"};
    for (size_t i = 0; i < c.contents.size(); ++i) {
      c.items.push_back(Item(names[i], c.contents[i].size()));
      c.all += c.contents[i];
    }
    c.settings.block_size = 32768;
    c.settings.dictionary_size = 65536;
    return c;
  }();
  return chain;
}

TEST(BlockChain, GoesOnFromTheBlockBeforeWhateverItsKind) {
  const Chain& c = TheChain();
  // Built on one thread, then on three, and the bytes must match.
  const Bytes file = BuildPackageV2(c.items, c.contents, c.settings, 1);
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(BuildPackageV2(c.items, c.contents, c.settings, 3), file) << "the same bytes on three threads";
  Loaded loaded;
  const PackageReport report = Verify(file, &loaded);
  ASSERT_EQ(report.check, PackageCheck::kOk) << DescribePackageCheck(report.check);
  const std::vector<BlockRecord>& b = loaded.blocks;
  ASSERT_EQ(b.size(), 7u);
  const uint8_t expected_methods[] = {kMethodStored, kMethodLzma,   kMethodLzmaX86, kMethodStored,
                                      kMethodLzma,   kMethodStored, kMethodLzmaX86};
  for (size_t i = 0; i < b.size(); ++i) {
    EXPECT_EQ(b[i].method, expected_methods[i]) << "block " << i;
    // Block 1 starts the chain after the stored settings block, so blocks 0 and 1 are the only
    // ones that do not continue.
    EXPECT_EQ(Continues(b[i]), i >= 2) << "block " << i;
  }
  EXPECT_NE(LzmaDictionarySize(b[3]), 0u) << "a stored block of a chain states its dictionary";
  EXPECT_LT(b[4].packed_size, 1000u) << "R again, from the dictionary";

  for (uint32_t piece : {1u, 4096u, 65536u}) {
    bool ok = false;
    EXPECT_EQ(ReadStream(file, report.data_start, b, piece, c.all.size(), &ok), c.all) << "pieces of " << piece;
  }
  // An entry alone is decoded from its chain's start.
  MemorySource source(file.data(), file.size());
  for (size_t i = 0; i < c.items.size(); ++i) {
    std::string entry(c.contents[i].size(), 0);
    EXPECT_TRUE(ReadUnpacked(source, report.data_start, b.data(), uint32_t(b.size()), loaded.records[i].offset,
                             uint32_t(entry.size()), &entry[0]));
    EXPECT_EQ(entry, c.contents[i]) << c.items[i].name;
  }
  UnpackedStream stream;
  // Opening at block 4, which continues the chain, is refused, since the bytes before it would not
  // be in the dictionary.
  EXPECT_FALSE(stream.Open(source, report.data_start, b.data(), uint32_t(b.size()), 4)) << "inside a chain";
}

// Each case breaks the chain in one way, with the CRCs mended, and must fail the check listed.
TEST(BlockChain, BrokenChainsAreRefused) {
  const Bytes good = BuildPackageV2(TheChain().items, TheChain().contents, TheChain().settings);
  const Layout l = LayoutOf(good);
  auto block = [&](size_t i) { return l.blocks + i * kBlockRecordSize; };
  struct Case {
    const char* what;
    std::function<void(uint8_t*)> change;
    PackageCheck expected;
  };
  const Case cases[] = {
      {"the first block continues", [&](uint8_t* f) { f[block(0) + 13] = kBlockContinues; }, PackageCheck::kBlockChainBroken},
      {"a block continues one without properties", [&](uint8_t* f) { f[block(1) + 13] = kBlockContinues; },
       PackageCheck::kBlockChainBroken},
      {"a stored block continues without properties", [&](uint8_t* f) { memset(f + block(3) + 20, 0, 5); },
       PackageCheck::kBlockChainBroken},
      {"another dictionary size", [&](uint8_t* f) { StoreU32(f + block(4) + 21, 1u << 20); },
       PackageCheck::kBlockChainBroken},
      {"an unknown flag", [&](uint8_t* f) { f[block(2) + 13] |= 0x02; }, PackageCheck::kBlockReservedNotZero},
  };
  for (const Case& k : cases) {
    Bytes file = good;
    k.change(file.data());
    MendDirectoryCrc(file);
    EXPECT_EQ(Verify(file).check, k.expected) << k.what << ": " << DescribePackageCheck(Verify(file).check);
  }
  // A chain cut in two passes the checks; its second half then decodes
  // without the dictionary it was packed after, which the read catches.
  Bytes cut = good;
  // Clearing block 4's flags makes it start a new chain, which is well formed, so only decoding
  // finds that it was packed after block 3's bytes.
  cut[block(4) + 13] = 0;
  MendDirectoryCrc(cut);
  Loaded loaded;
  const PackageReport report = Verify(cut, &loaded);
  ASSERT_EQ(report.check, PackageCheck::kOk);
  bool ok = true;
  ReadStream(cut, report.data_start, loaded.blocks, 65536, TheChain().all.size(), &ok);
  EXPECT_FALSE(ok);
}

}  // namespace
}  // namespace zt
