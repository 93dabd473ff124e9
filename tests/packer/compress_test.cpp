// Version-2 installers from ztpack build --compress: what comes out reads
// back byte for byte through list, verify and extract, the same on every
// run and thread count, and damage is named before anything is written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "chain_payload.h"
#include "fixture.h"
#include "package/portable/block_encoder.h"
#include "package/portable/crc32.h"
#include "package/portable/memory_source.h"
#include "package/portable/package_verify.h"
#include "pe_test_image.h"
#include "ztpack/filetime.h"
#include "ztpack_run.h"

namespace ztpack {
namespace {

// Taken once at start-up; it may name a file that does not exist, which StubFor and Payload check
// with Exists.
const std::string kRealStub = StubBesideZtpack();
const std::string kGolden = std::string(ZT_GOLDEN_DIR) + "/roundtrip-compressed.exe";

// The stub beside ztpack, or the fixture's written into d where there is none.
std::string StubFor(const TempDir& d) {
  if (Exists(kRealStub)) return kRealStub;
  // The fixture's stub is written into the test's own folder, so tests without the real stub still
  // build.
  WriteFile(d / "stub.exe", fixture::kStub);
  return d / "stub.exe";
}

std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = char(random());
  return bytes;
}

std::string Text(size_t n) {
  std::string text;
  // Lines repeat every 97, so the text packs well; substr trims the last line to make exactly n
  // bytes.
  for (int line = 0; text.size() < n; ++line) text += "line " + std::to_string(line % 97) + " of the manual\r\n";
  return text.substr(0, n);
}

struct Loaded final : zt::EntrySink {
  bool Begin(uint32_t, const char*, size_t) override { return true; }
  bool Add(const zt::EntryRecord&) override { return true; }
  // Returning true here makes VerifyPackage pass each block record to AddBlock; the other
  // callbacks accept everything and keep nothing.
  bool KeepsBlocks() const override { return true; }
  bool BeginBlocks(uint32_t) override { return true; }
  bool AddBlock(const zt::BlockRecord& block) override {
    blocks.push_back(block);
    return true;
  }
  std::vector<zt::BlockRecord> blocks;
  zt::PackageReport report;
};

Loaded Load(const std::string& file) {
  Loaded loaded;
  zt::MemorySource source(file.data(), file.size());
  // blocks is filled during this call and report holds its outcome, so both must be read together
  // from the returned value.
  loaded.report = zt::VerifyPackage(source, loaded);
  return loaded;
}

// A payload of each kind the packer treats apart: the settings file, a
// program (the x86 filter), text, bytes that do not pack, an empty file.
struct Payload {
  TempDir d;
  std::string stub;
  Payload() {
    stub = StubFor(d);
    mkdir((d / "src").c_str(), 0777);
    mkdir((d / "src/bin").c_str(), 0777);
    // Written with LF line ends; the extraction check further down expects the same lines with
    // CRLF.
    WriteFile(d / "src/ZTInstaller.cfg", "[Preference]\nUninstallName=Mixed\nCommandLine=1\n");
    // The program is the real stub, or else the ztpack binary itself, so the block always holds
    // x86 code.
    WriteFile(d / "src/bin/app.exe", ReadFile(Exists(kRealStub) ? kRealStub : ZTPACK_PATH));
    WriteFile(d / "src/manual.txt", Text(300000));
    WriteFile(d / "src/noise.bin", RandomBytes(200000, 1));
    WriteFile(d / "src/empty.dat", "");
  }
  std::vector<std::string> Build(const std::string& output) const {
    return {"build", d / "src", "-o", output, "--stub", stub, "--compress"};
  }
};

TEST(Compressed, BuildsVerifiesListsAndExtractsByteForByte) {
  Payload p;
  const Result build = Ztpack(p.Build(p.d / "setup.exe"));
  ASSERT_EQ(build.status, 0) << Describe(build);
  // Five entries: the settings file and the four files of src.
  EXPECT_NE(build.out.find("5 entries, "), std::string::npos) << build.out;
  const std::string file = ReadFile(p.d / "setup.exe");

  const Loaded loaded = Load(file);
  ASSERT_EQ(loaded.report.check, zt::PackageCheck::kOk) << zt::DescribePackageCheck(loaded.report.check);
  EXPECT_EQ(loaded.report.header.version, zt::kPackageVersion2);
  ASSERT_GE(loaded.blocks.size(), 2u);
  // Block 0 holds only the settings file; block 1 is packed with LZMA behind the x86 filter.
  EXPECT_EQ(loaded.blocks[0].method, zt::kMethodStored) << "the settings file, readable without decoding";
  EXPECT_EQ(loaded.blocks[1].method, zt::kMethodLzmaX86) << "the block holds a program";
  // Packed data must come under three quarters of the unpacked bytes.
  EXPECT_LT(loaded.report.header.data_size, loaded.report.unpacked_size * 3 / 4);
  if (p.stub == kRealStub) {  // ready to sign: the checksum counts the directory written last
    // e_lfanew at 0x3C locates "PE\0\0"; 24 more bytes pass the signature and file header to the
    // optional header, and its checksum field is 64 bytes in, as ChecksumAt computes.
    const size_t field = zt::test::Get32(reinterpret_cast<const uint8_t*>(&file[0x3C])) + 24 + 64;
    EXPECT_EQ(zt::test::Get32(reinterpret_cast<const uint8_t*>(&file[field])),
              zt::test::PeChecksumByDefinition(reinterpret_cast<const uint8_t*>(file.data()), file.size(), field));
  }

  const Result verify = Ztpack({"verify", p.d / "setup.exe"});
  EXPECT_EQ(verify.status, 0) << Describe(verify);
  const Result list = Ztpack({"list", p.d / "setup.exe"});
  EXPECT_EQ(list.status, 0) << Describe(list);
  // list and verify must both report the block count VerifyPackage found.
  const std::string compressed = "compressed: " + std::to_string(loaded.blocks.size()) + " blocks, ";
  EXPECT_NE(list.out.find(compressed), std::string::npos) << list.out;
  // Read from the unpacked stream, not from the file at the entry's offset.
  EXPECT_NE(list.out.find("command line: yes"), std::string::npos) << list.out;
  EXPECT_NE(verify.out.find(compressed), std::string::npos) << verify.out;
  EXPECT_NE(list.out.find("     0  A  "), std::string::npos) << list.out;

  const Result extract = Ztpack({"extract", p.d / "setup.exe", p.d / "x"});
  ASSERT_EQ(extract.status, 0) << Describe(extract);
  for (const char* name : {"bin/app.exe", "manual.txt", "noise.bin", "empty.dat"}) {
    // Compared with == inside EXPECT_TRUE, so a mismatch does not print whole files.
    EXPECT_TRUE(ReadFile(p.d / ("x/" + std::string(name))) == ReadFile(p.d / ("src/" + std::string(name)))) << name;
  }
  // The settings file comes out with CRLF line ends although it went in with LF.
  EXPECT_EQ(ReadFile(p.d / "x/ZTInstaller.cfg"), "[Preference]\r\nUninstallName=Mixed\r\nCommandLine=1\r\n");

  ASSERT_EQ(Ztpack(p.Build(p.d / "again.exe")).status, 0);
  // A second build under another output name must match byte for byte, so neither the output name
  // nor the run may reach the bytes.
  EXPECT_TRUE(ReadFile(p.d / "again.exe") == file) << "reproducible";
}

// The dictionary reaches exactly as far as --dictionary says: bytes that
// repeat 1.5 MiB later pack once with 2 MiB and twice with 1 MiB.
TEST(Compressed, DictionaryIsTheOnesAskedFor) {
  TempDir d;
  mkdir((d / "src").c_str(), 0777);
  // 3 << 19 is 1.5 MiB of random bytes; twice.bin repeats them right after, at a distance of 1.5
  // MiB.
  const std::string noise = RandomBytes(3 << 19, 2);
  WriteFile(d / "src/twice.bin", noise + noise);
  const std::string stub = StubFor(d);
  // Indexed by the MiB value, so only entries 1 and 2 are used.
  uint64_t packed[3] = {};
  for (uint32_t mib : {1, 2}) {
    const std::string out = d / ("setup" + std::to_string(mib) + ".exe");
    const Result build =
        Ztpack({"build", d / "src", "-o", out, "--stub", stub, "--compress", "--dictionary", std::to_string(mib), "-q"});
    ASSERT_EQ(build.status, 0) << Describe(build);
    const Loaded loaded = Load(ReadFile(out));
    ASSERT_EQ(loaded.report.check, zt::PackageCheck::kOk);
    packed[mib] = loaded.report.header.data_size;
    if (mib == 2) {
      // The dictionary size is read back from block 0's record.
      EXPECT_EQ(zt::LzmaDictionarySize(loaded.blocks.at(0)), 2u << 20);
    }
  }
  // With 1 MiB the repeat is out of reach and random bytes do not shrink, so the data is stored:
  // exactly 3 MiB.
  EXPECT_EQ(packed[1], noise.size() * 2) << "stored: LZMA did not pay";
  // With 2 MiB the second half is found, so the whole stays within 2% over one copy.
  EXPECT_LT(packed[2], noise.size() * 102 / 100) << "the repetition found";
  // Wrong use: out of range, or without --compress.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--compress", "--dictionary", "65"}, {"--compress", "--dictionary", "0"}, {"--dictionary", "8"}}) {
    std::vector<std::string> command = {"build", d / "src", "-o", d / "bad.exe", "--stub", stub};
    command.insert(command.end(), args.begin(), args.end());
    // Each misuse exits with status 2, and no output file is left behind.
    EXPECT_EQ(Ztpack(command).status, 2) << args.back();
  }
  EXPECT_FALSE(Exists(d / "bad.exe"));
}

// Compressed entries go by kind (extension, then file name, letter case
// aside), then size, then name: copies of one file 1.5 MiB apart by name
// land side by side, so that a 1 MiB dictionary finds the second.
TEST(Compressed, CopiesOfAFileLandSideBySideWhereverTheirFoldersAre) {
  TempDir d;
  for (const char* folder : {"src", "src/a", "src/b", "src/c"}) mkdir((d / folder).c_str(), 0777);
  // 3 << 18 is 768 KiB; in name order data.bin (1.5 MiB) would sit between the two copies, beyond
  // a 1 MiB dictionary.
  const std::string licence = RandomBytes(3 << 18, 3);
  WriteFile(d / "src/a/licence.txt", licence);
  WriteFile(d / "src/b/data.bin", RandomBytes(3 << 19, 4));
  WriteFile(d / "src/c/LICENCE.TXT", licence);
  WriteFile(d / "src/NOTES.txt", "notes");
  WriteFile(d / "src/ZTInstaller.cfg", "[Preference]\n");
  const std::string stub = StubFor(d);
  const Result build =
      Ztpack({"build", d / "src", "-o", d / "setup.exe", "--stub", stub, "--compress", "--dictionary", "1", "-q"});
  ASSERT_EQ(build.status, 0) << Describe(build);
  const Loaded loaded = Load(ReadFile(d / "setup.exe"));
  ASSERT_EQ(loaded.report.check, zt::PackageCheck::kOk);
  // Room for data.bin, one copy of the licence and 64 KiB; packing the second copy on its own
  // would add another 768 KiB.
  EXPECT_LT(loaded.report.header.data_size, (3u << 19) + (3u << 18) + (64u << 10)) << "the copy found";

  const Result list = Ztpack({"list", d / "setup.exe"});
  ASSERT_EQ(list.status, 0) << Describe(list);
  size_t previous = 0;
  for (const char* name : {"ZTInstaller.cfg", "b\\data.bin", "a\\licence.txt", "c\\LICENCE.TXT", "NOTES.txt"}) {
    // Each name must appear after the previous one in the listing, which gives the packed order.
    const size_t at = list.out.find(name);
    ASSERT_NE(at, std::string::npos) << name << "\n" << list.out;
    EXPECT_GT(at, previous) << name << "\n" << list.out;
    previous = at;
  }
  // Stored packages keep the order of the names.
  ASSERT_EQ(Ztpack({"build", d / "src", "-o", d / "stored.exe", "--stub", stub, "-q"}).status, 0);
  const Result stored = Ztpack({"list", d / "stored.exe"});
  // Without --compress, NOTES.txt comes before a\licence.txt and b\data.bin before c\LICENCE.TXT.
  EXPECT_LT(stored.out.find("NOTES.txt"), stored.out.find("a\\licence.txt")) << stored.out;
  EXPECT_LT(stored.out.find("b\\data.bin"), stored.out.find("c\\LICENCE.TXT")) << stored.out;
}

// Two blocks in one chain, the second filtered; the Windows test expects
// the same packed bytes from ztpack.exe.
TEST(Compressed, PacksTheChainPayloadAsEveryHostMust) {
  TempDir d;
  mkdir((d / "src").c_str(), 0777);
  for (const chain_payload::File& f : chain_payload::Files()) WriteFile(d / ("src/" + std::string(f.name)), f.contents);
  // The fixture's stub is used even where the real one exists, so the packed bytes do not depend
  // on the host.
  WriteFile(d / "stub.exe", fixture::kStub);
  const Result build = Ztpack({"build", d / "src", "-o", d / "setup.exe", "--stub", d / "stub.exe", "--compress", "-q"});
  ASSERT_EQ(build.status, 0) << Describe(build);
  const Loaded loaded = Load(ReadFile(d / "setup.exe"));
  ASSERT_EQ(loaded.report.check, zt::PackageCheck::kOk);
  ASSERT_EQ(loaded.blocks.size(), 2u);
  // The second block continues the first one's chain rather than starting its own.
  EXPECT_TRUE(zt::Continues(loaded.blocks[1]));
  EXPECT_EQ(loaded.blocks[1].method, zt::kMethodLzmaX86);
  // data_crc32 covers only the packed blocks, so it can be compared across hosts.
  EXPECT_EQ(loaded.report.header.data_crc32, chain_payload::kPackedCrc32)
      << std::hex << "0x" << loaded.report.header.data_crc32 << " (the packer's choices changed?)";
}

// The fixture that the Windows tests build again with ztpack.exe.
// ZTPACK_UPDATE_GOLDEN=1 rewrites it after an intended change.
TEST(Compressed, BuildsTheGoldenInstaller) {
  TempDir root;
  for (const fixture::File& f : fixture::kFiles) {
    const std::string path = root / ("src/" + std::string(f.name));
    // The shell's mkdir -p creates every folder on the way to a nested file.
    system(("mkdir -p \"$(dirname '" + path + "')\"").c_str());
    WriteFile(path, std::string(f.contents, f.size));
    if (f.read_only) chmod(path.c_str(), 0444);
    int64_t seconds;
    uint32_t nanoseconds;
    UnixFromFileTime(f.last_write_time, &seconds, &nanoseconds);
    // Access and modification times both take the fixture's time, converted from its file time to
    // seconds and nanoseconds.
    const struct timespec t[2] = {{seconds, long(nanoseconds)}, {seconds, long(nanoseconds)}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), t, 0), 0);
  }
  WriteFile(root / "attributes.txt", fixture::kAttributesFile);
  WriteFile(root / "stub.exe", fixture::kStub);
  const Result build = Ztpack({"build", root / "src", "-o", root / "setup.exe", "--stub", root / "stub.exe",
                               "--attributes", root / "attributes.txt", "--compress"});
  ASSERT_EQ(build.status, 0) << Describe(build);
  // A clean build writes nothing to standard error.
  EXPECT_EQ(build.err, "");
  // When the variable is set the golden file is rewritten first, so the comparison below passes on
  // that run.
  if (getenv("ZTPACK_UPDATE_GOLDEN")) WriteFile(kGolden, ReadFile(root / "setup.exe"));
  EXPECT_TRUE(ReadFile(root / "setup.exe") == ReadFile(kGolden))
      << "differs from " << kGolden << "; if intended, rerun with ZTPACK_UPDATE_GOLDEN=1";
}

// Writes header and trailer again with the data region's CRC-32 as it is
// now, so that only the checks past it can object.
std::string WithDataCrc(std::string file, const zt::PackageReport& report) {
  zt::PackageHeader header = report.header;
  // The CRC covers data_size bytes from data_start, the packed blocks as they now are.
  header.data_crc32 = zt::Crc32(&file[report.data_start], size_t(header.data_size));
  uint8_t bytes[zt::kHeaderSize];
  zt::EncodeHeader(header, bytes);
  std::copy_n(bytes, zt::kHeaderSize, file.begin() + report.header_offset);
  zt::EncodeTrailer(header, bytes);
  // The header copy sits at header_offset and the trailer in the last kTrailerSize bytes; both are
  // encoded from the same header so they agree.
  std::copy_n(bytes, zt::kTrailerSize, file.end() - zt::kTrailerSize);
  return file;
}

TEST(Compressed, DamageIsNamedByVerifyAndExtractWritesNothing) {
  Payload p;
  ASSERT_EQ(Ztpack(p.Build(p.d / "setup.exe")).status, 0);
  const std::string good = ReadFile(p.d / "setup.exe");
  const Loaded loaded = Load(good);
  ASSERT_EQ(loaded.report.check, zt::PackageCheck::kOk);
  const zt::PackageReport& r = loaded.report;
  // Block 1's packed bytes start right after block 0's in the data region.
  const size_t second_block = size_t(r.data_start + loaded.blocks[0].packed_size);
  // The block table ends just before data_start: one record of kBlockRecordSize per block, then a
  // tail of kBlockTableTailSize.
  const size_t table = size_t(r.data_start - zt::kBlockTableTailSize - loaded.blocks.size() * zt::kBlockRecordSize);

  auto flipped = [&](size_t at) {
    std::string file = good;
    file[at] ^= 0x40;
    return file;
  };
  // A block record changed, the directory's CRC made right again.
  auto method = [&](uint8_t value) {
    std::string file = good;
    // Byte 12 of record 1 is the one set to the unknown method 7; the directory CRC is then
    // recomputed so only the method itself is objected to.
    file[table + zt::kBlockRecordSize + 12] = char(value);
    zt::PackageHeader header = r.header;
    header.directory_crc32 = zt::Crc32(&file[r.header_offset + zt::kHeaderSize], header.directory_size);
    uint8_t bytes[zt::kHeaderSize];
    zt::EncodeHeader(header, bytes);
    std::copy_n(bytes, zt::kHeaderSize, file.begin() + r.header_offset);
    zt::EncodeTrailer(header, bytes);
    std::copy_n(bytes, zt::kTrailerSize, file.end() - zt::kTrailerSize);
    return file;
  };
  const struct {
    const char* what;
    std::string file;
    std::string message;
  } cases[] = {
      {"packed byte", flipped(second_block + 100), zt::DescribePackageCheck(zt::PackageCheck::kDataCrc)},
      {"block method", method(7),
       std::string(zt::DescribePackageCheck(zt::PackageCheck::kBlockMethodUnknown)) + " (block 1, counting from 0)"},
      {"packed byte under a good data CRC", WithDataCrc(flipped(second_block + 1000), r),
       "block 1 (counting from 0) is damaged: it does not unpack to its size and CRC-32"},
  };
  for (const auto& c : cases) {
    WriteFile(p.d / "bad.exe", c.file);
    const Result verify = Ztpack({"verify", p.d / "bad.exe"});
    EXPECT_EQ(verify.status, 1) << c.what;
    EXPECT_NE(verify.err.find(c.message), std::string::npos) << c.what << "\n" << Describe(verify);
    const Result extract = Ztpack({"extract", p.d / "bad.exe", p.d / "out"});
    EXPECT_EQ(extract.status, 1) << c.what;
    EXPECT_NE(extract.err.find(c.message), std::string::npos) << c.what << "\n" << Describe(extract);
    // Extraction must fail before the output folder is even created.
    EXPECT_FALSE(Exists(p.d / "out")) << c.what << ": something was written";
  }
}

// Threads change when a block is packed, never its bytes; progress rises
// to the whole and reaches the caller on its own thread.
TEST(BlockPackageWriterThreads, SameBytesForAnyThreadCount) {
  std::vector<zt::PackageItem> items(4);
  const std::vector<std::string> contents = {"[a]\r\n", "MZ" + Text(150000), RandomBytes(70000, 2), Text(90000)};
  uint64_t total = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    items[i].name = i == 0 ? zt::kSettingsEntryName : "f" + std::to_string(i);
    items[i].size = contents[i].size();
    total += contents[i].size();
  }
  zt::LzmaSettings settings;
  // 5 settings bytes in their own block; the other 310002 bytes in 40000-byte blocks give 8 more,
  // 9 in all, the count checked below.
  settings.block_size = 40000;  // several blocks, some stored, one filtered
  std::vector<uint8_t> reference;
  for (unsigned threads : {1u, 2u, 5u}) {
    zt::BlockPackageWriter writer(items, settings, threads);
    ASSERT_TRUE(writer.Plan());
    // Start returns the leading bytes, which the start bytes from Finish overwrite once the sizes
    // are known.
    std::vector<uint8_t> out = writer.Start();
    const std::thread::id caller = std::this_thread::get_id();
    uint64_t last = 0;
    bool rises = true, same_thread = true;
    // Progress is counted in bytes out of total; the callback must see values that never fall,
    // never pass total, and arrive on this thread.
    writer.OnProgress([&](uint64_t done) {
      rises &= done >= last && done <= total;
      same_thread &= std::this_thread::get_id() == caller;
      last = done;
    });
    for (const std::string& c : contents) {
      for (size_t at = 0; at < c.size(); at += 7777) {
        // Pieces of 7777 bytes line up with neither entry nor block boundaries.
        ASSERT_TRUE(writer.AddData(c.data() + at, std::min<size_t>(7777, c.size() - at), &out));
      }
    }
    ASSERT_TRUE(writer.Flush(&out));
    std::vector<uint8_t> start;
    uint8_t trailer[zt::kTrailerSize];
    ASSERT_TRUE(writer.Finish(&start, trailer));
    // Finish's start bytes go over the front of what Start wrote; the trailer goes at the end.
    std::copy(start.begin(), start.end(), out.begin());
    out.insert(out.end(), trailer, trailer + zt::kTrailerSize);
    EXPECT_TRUE(rises) << threads;
    EXPECT_TRUE(same_thread) << threads;
    EXPECT_EQ(last, total) << threads;
    if (reference.empty()) {
      reference = out;
      const Loaded loaded = Load(std::string(out.begin(), out.end()));
      ASSERT_EQ(loaded.report.check, zt::PackageCheck::kOk);
      EXPECT_EQ(loaded.blocks.size(), 1u + (total - 5 + 39999) / 40000);
    } else {
      // Every later thread count must give the first run's bytes exactly.
      EXPECT_TRUE(out == reference) << threads << " threads";
    }
  }
}

TEST(Compressed, ProgressOnATerminalCountsPackedBytes) {
  TempDir d;
  mkdir((d / "src").c_str(), 0777);
  // 80 MiB of text in a single file.
  WriteFile(d / "src/text.txt", Text(80 << 20));
  WriteFile(d / "stub.exe", fixture::kStub);
  std::string seen;
  // The build runs as if on a terminal, and what it shows there is collected into seen.
  const Result r =
      ZtpackOnATerminal({"build", d / "src", "-o", d / "setup.exe", "--stub", d / "stub.exe", "--compress"}, &seen);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(seen.find("packing"), std::string::npos) << seen;
  EXPECT_NE(seen.find("100%"), std::string::npos) << seen;
}

}  // namespace
}  // namespace ztpack
