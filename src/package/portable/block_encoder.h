// Packing version-2 packages: LZMA blocks and the writer that groups the
// entries into them. For the packer and tests only; the stub links the
// decoder (unpacked_stream.h) and never this.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "package/portable/package_format.h"
#include "package/portable/package_writer.h"

namespace zt {

struct LzmaSettings {
  // 0 to 9, as the SDK's. 7 looks for matches of up to 64 bytes where 5
  // stops at 32: 0.8% smaller on Wine's DLLs, but 20% more time.
  int level = 5;
  // The installer holds min(this, the block's size) in memory while it
  // decodes: 8 MiB keeps that small for old 32-bit machines and already
  // reaches back across most of a 64 MiB solid block's repetitions.
  uint32_t dictionary_size = 8u << 20;
  // The contents after the settings file go into blocks of this size, the
  // last one shorter: smaller blocks pack on more threads at once, larger
  // ones find more repetitions.
  uint32_t block_size = kMaxBlockSize;
};

// Where a block stands in its chain (package_format.h): the chain's size,
// which sizes the dictionary of all its blocks; the block's position in it;
// and, for a block that continues the chain, the last bytes of the block
// before it as the decoder's dictionary holds them (after the x86 filter,
// unless that block was stored).
struct BlockChain {
  uint64_t size = 0;  // 0: the block alone
  uint64_t position = 0;
  const uint8_t* window = nullptr;
  uint32_t window_size = 0;
};

// Packs one block of 1 to kMaxBlockSize bytes with `method`; a block that
// LZMA would not make smaller is stored instead. Fills every field of
// *record and replaces *packed. False when the size is out of range or the
// encoder finds no memory. *done, when given, follows the unpacked bytes
// the encoder has taken, for another thread to read.
bool EncodeBlock(const uint8_t* data, uint32_t size, BlockMethod method, const LzmaSettings& settings,
                 BlockRecord* record, std::vector<uint8_t>* packed, std::atomic<uint32_t>* done = nullptr,
                 const BlockChain& chain = BlockChain());

// Writes a version-2 package whose contents arrive piece by piece, in
// directory order. The blocks follow from the items' sizes alone: the
// settings file, when it is the first item, fills stored blocks of its own
// (so that the installer reads it without decoding); the other contents
// fill blocks of kMaxBlockSize back to back, the last one shorter, in one
// chain: each block goes on from the dictionary of the one before. A block
// that holds part of a PE file (contents starting with "MZ", judged once
// its first two bytes arrived) goes through the x86 filter if its calls
// suggest that the filter pays. The same items
// and contents always give the same bytes, whatever the number of threads.
//   1. write Start(): the header and directory as placeholders, of their
//      final size;
//   2. pass every entry's contents to AddData, then call Flush, writing
//      what they append;
//   3. Finish(), then write `start` over the bytes of step 1 and the
//      trailer at the end.
class BlockPackageWriter {
 public:
  // Up to `threads` blocks are packed at once, each on a thread of its
  // own; with 1, AddData packs each block itself as it completes.
  explicit BlockPackageWriter(const std::vector<PackageItem>& items, const LzmaSettings& settings = LzmaSettings(),
                              unsigned threads = 1);
  ~BlockPackageWriter();
  BlockPackageWriter(const BlockPackageWriter&) = delete;
  BlockPackageWriter& operator=(const BlockPackageWriter&) = delete;

  // False when the directory would not fit its 32-bit size field.
  bool Plan();
  std::vector<uint8_t> Start() const;
  // Appends the packed bytes of the blocks done so far, in table order,
  // waiting while `threads` blocks are being packed. False when the
  // contents run past the items' sizes or the encoder fails.
  bool AddData(const void* data, size_t size, std::vector<uint8_t>* packed);
  // Waits for the blocks still being packed and appends their bytes.
  bool Flush(std::vector<uint8_t>* packed);
  // The header and directory, complete. False when the contents fell short
  // of the items' sizes or a block is still being packed.
  bool Finish(std::vector<uint8_t>* start, uint8_t (&trailer)[kTrailerSize]) const;
  const std::vector<BlockRecord>& blocks() const { return records_; }

  // Called on the caller's thread with the unpacked bytes packed so far:
  // after each block, and about ten times a second while AddData or Flush
  // waits for one.
  void OnProgress(std::function<void(uint64_t)> report) { report_ = std::move(report); }

 private:
  struct Job;
  bool FinishBlock(std::vector<uint8_t>* packed);
  void TakeWindow(const Job& job);
  // Takes the oldest block being packed, waiting for it when `wait`.
  bool CollectOldest(bool wait, std::vector<uint8_t>* packed);
  bool Append(const BlockRecord& record, const std::vector<uint8_t>& bytes, std::vector<uint8_t>* packed);
  void Report() const;

  const std::vector<PackageItem>& items_;
  LzmaSettings settings_;
  std::vector<uint32_t> block_sizes_;
  size_t stored_blocks_ = 0;  // the settings file's, in front
  // The other blocks form one chain.
  uint64_t chain_size_ = 0;
  uint64_t chain_position_ = 0;  // of the next block
  std::vector<uint8_t> window_;      // for the next block
  std::vector<uint8_t> raw_window_;  // the same unfiltered, when it was filtered
  bool window_was_stored_ = false;   // the oldest job's window is wrong
  std::vector<BlockRecord> records_;
  std::vector<uint8_t> block_;  // the unpacked bytes of the block being filled
  bool block_has_pe_ = false;
  size_t entry_ = 0;
  uint64_t entry_left_ = 0;
  uint64_t entry_seen_ = 0;
  uint8_t entry_head_[2] = {};
  bool entry_is_pe_ = false;
  uint32_t data_crc32_ = 0;
  unsigned threads_;
  std::vector<std::unique_ptr<Job>> jobs_;  // being packed, oldest first
  uint64_t packed_unpacked_ = 0;  // unpacked bytes of the blocks in records_
  bool failed_ = false;
  std::function<void(uint64_t)> report_;
};

// The whole version-2 package in one buffer, for small packages; empty when
// the contents do not add up to the items' sizes.
std::vector<uint8_t> BuildPackageV2(const std::vector<PackageItem>& items, const std::vector<std::string>& contents,
                                    const LzmaSettings& settings = LzmaSettings(), unsigned threads = 1);

}  // namespace zt
