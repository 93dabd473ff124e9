// Opening (and so verifying) a 1 GiB package, against reading the same file
// in the same 64 KiB pieces and doing nothing with the bytes. Run under Wine;
// prints medians of alternating rounds and their ratio.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "package/package.h"
#include "package/portable/crc32.h"
#include "package/portable/package_writer.h"

namespace {

// 1 GiB, the byte count behind the GB/s figures: 0.5 s gives 2^30 / 0.5 / 1e9 ≈ 2.15 GB/s.
constexpr uint64_t kPayload = uint64_t(1) << 30;
// 1 GiB is exactly 16384 pieces of this size, so neither the writing loop nor the bare read ever
// has a short piece.
constexpr DWORD kPiece = 65536;

bool WriteAll(HANDLE file, const void* data, DWORD size) {
  DWORD written = 0;
  return WriteFile(file, data, size, &written, nullptr) && written == size;
}

// One entry of pseudo-random bytes, so that nothing compresses or repeats.
bool MakePackage(const std::string& path) {
  zt::PackageItem item;
  item.name = "payload.bin";
  item.size = kPayload;
  zt::PackagePlan plan;
  zt::PlanPackage({item}, &plan);
  std::vector<uint8_t> piece(kPiece);
  uint32_t state = 12345, crc = 0;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  uint8_t header[zt::kHeaderSize];
  // This first header only reserves its bytes at the start of the file; the final header
  // overwrites it once the payload's CRC is known.
  zt::EncodeHeader(plan.header, header);  // data_crc32 is filled in below
  bool ok = WriteAll(file, header, sizeof header) &&
            WriteAll(file, plan.directory.data(), DWORD(plan.directory.size()));
  // The loop stops at the first failed write, since `ok` is tested before each piece.
  for (uint64_t done = 0; ok && done < kPayload; done += kPiece) {
    for (uint8_t& b : piece) b = uint8_t((state = state * 1103515245 + 12345) >> 24);
    // The CRC is chained from 0 through each piece in the order the pieces are written.
    crc = zt::Crc32Update(crc, piece.data(), kPiece);
    ok = WriteAll(file, piece.data(), kPiece);
  }
  plan.header.data_crc32 = crc;
  uint8_t trailer[zt::kTrailerSize];
  zt::EncodeTrailer(plan.header, trailer);
  zt::EncodeHeader(plan.header, header);
  // The trailer is appended after the payload, then the file pointer returns to 0; SetFilePointer
  // gives back the new position, so 0 means the seek worked.
  ok = ok && WriteAll(file, trailer, sizeof trailer) && SetFilePointer(file, 0, nullptr, FILE_BEGIN) == 0 &&
       WriteAll(file, header, sizeof header);
  CloseHandle(file);
  return ok;
}

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return double(to.QuadPart - from.QuadPart) / double(frequency.QuadPart);
}

double TimeBareRead(const std::string& path) {
  LARGE_INTEGER start, end;
  QueryPerformanceCounter(&start);
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  // Static, so the 64 KiB stays off the stack and every round reuses it.
  static uint8_t buffer[kPiece];
  DWORD got = 0;
  // Ends on a successful read of zero bytes at the end of the file, or on any failed read.
  while (ReadFile(file, buffer, kPiece, &got, nullptr) && got != 0) {
  }
  CloseHandle(file);
  QueryPerformanceCounter(&end);
  return Seconds(start, end);
}

double TimeOpenPackage(const std::string& path) {
  LARGE_INTEGER start, end;
  QueryPerformanceCounter(&start);
  zt::Package package;
  // A failed open ends the whole process with status 1, so no time is ever reported for a package
  // that did not open.
  if (package.OpenPackage(path.c_str()) != zt::kOk) {
    std::fprintf(stderr, "the package does not open\n");
    ExitProcess(1);
  }
  QueryPerformanceCounter(&end);
  return Seconds(start, end);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  // With 7 rounds, index 3 is the middle value.
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string path = argc > 1 ? argv[1] : std::string(temp) + "zt-bench-1gib.exe";
  // Only existence is checked: a file already at the path is reused as it is, so only the first
  // run pays for writing 1 GiB.
  if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES && !MakePackage(path)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return 1;
  }
  std::vector<double> bare, open;
  TimeBareRead(path);  // warms the cache
  // The two measurements alternate in each round, so a drift in disk or cache speed reaches both
  // series alike.
  for (int round = 0; round < 7; ++round) {
    bare.push_back(TimeBareRead(path));
    open.push_back(TimeOpenPackage(path));
  }
  const double b = Median(bare), o = Median(open);
  std::printf("1 GiB, median of 7: bare ReadFile %.3f s (%.2f GB/s), OpenPackage %.3f s (%.2f GB/s); ratio %.2fx\n", b,
              kPayload / b / 1e9, o, kPayload / o / 1e9, o / b);
  std::printf("CRC-32 path: %s\n", zt::crc32_impl::HaveClmul() ? "carry-less multiply" : "slicing-by-8");
  return 0;
}
