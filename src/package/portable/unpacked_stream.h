// The unpacked stream of a version-2 package: its blocks' unpacked bytes
// back to back, decoded in one pass from the first block asked for. The
// installer copies entries out of it in pieces and skips an entry by
// reading it; it reads the settings file on its own with ReadUnpacked.
// Portable and free of exceptions and library containers, for the stub:
// memory is a dictionary of at most 64 MiB, the LZMA probabilities (at most
// about 6 MiB, fixed by lc + lp <= 12) and two 64 KiB buffers. A chain of
// blocks shares one dictionary, so a stream starts only where one begins.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "base/portable/heap_buffer.h"
#include "package/portable/lzma_sdk.h"
#include "package/portable/package_format.h"
#include "package/portable/package_verify.h"

namespace zt {

class UnpackedStream {
 public:
  UnpackedStream();
  ~UnpackedStream() = default;
  UnpackedStream(const UnpackedStream&) = delete;
  UnpackedStream& operator=(const UnpackedStream&) = delete;

  // Starts at block first_block; data_start is where the packed bytes of
  // block 0 begin in the source (PackageReport::data_start). The source and
  // the blocks, as verified, must outlive the stream. False when
  // first_block is past the table or continues the block before it.
  bool Open(PackageSource& source, uint64_t data_start, const BlockRecord* blocks, uint32_t block_count,
            uint32_t first_block = 0);
  // Exactly `size` bytes, or false: past the stream's end, a read of the
  // source that fails, packed data that is damaged, ends early or runs on
  // past the block's unpacked size, or a block whose unpacked bytes do not
  // match its CRC-32 (checked when its last byte is read). A stream that
  // failed stays failed.
  bool Read(void* buffer, uint32_t size);
  // Reads and drops `size` bytes, with the same checks.
  bool Skip(uint64_t size);
  bool failed() const { return failed_; }
  // Of the next byte to read, in the unpacked stream.
  uint64_t position() const { return position_; }

 private:
  // The decoder's only allocation, its probabilities, lands in an owned
  // buffer; the dictionary is ours and handed to it directly.
  struct Allocator {
    ISzAlloc functions;
    HeapBuffer* buffer;
  };
  static void* AllocateProbabilities(void* allocator, size_t size);
  static void FreeProbabilities(void* allocator, void* address);

  bool Fail() {
    failed_ = true;
    return false;
  }
  bool StartBlock();
  // Makes the dictionary of the chain that begins with block_.
  bool StartChain();
  // Adds a stored block's bytes to the dictionary, for the block after it.
  void Feed(const uint8_t* bytes, uint32_t size);
  bool FinishBlock() const;
  // Hands out up to `size` bytes of the current block; 0 on failure.
  uint32_t Take(uint8_t* out, uint32_t size);
  uint32_t TakeDecoded(uint8_t* out, uint32_t size);
  uint32_t TakeFiltered(uint8_t* out, uint32_t size);
  bool Decode();
  bool FillInput();

  PackageSource* source_ = nullptr;
  const BlockRecord* blocks_ = nullptr;
  uint32_t block_count_ = 0;
  uint32_t next_block_ = 0;
  const BlockRecord* block_ = nullptr;
  uint64_t packed_position_ = 0;  // in the source, of the next packed byte to read
  uint64_t packed_left_ = 0;      // of the current block, still in the source
  uint32_t unpacked_left_ = 0;    // of the current block, not yet handed out
  uint32_t crc_ = 0;
  uint64_t position_ = 0;
  bool chain_ready_ = false;  // the decoder holds the dictionary of block_'s chain
  bool feeds_next_ = false;   // the block after block_ continues it
  bool failed_ = false;

  CLzmaDec decoder_;
  Allocator allocator_;
  HeapBuffer probabilities_;
  HeapBuffer dictionary_;
  HeapBuffer input_;
  size_t input_begin_ = 0;
  size_t input_end_ = 0;
  size_t dictionary_read_ = 0;  // dictionary position of the next byte to hand out
  uint32_t decoded_left_ = 0;   // of the current block

  // Method 2: decoded bytes with the filter undone. The bytes past
  // stage_final_ wait for the ones after them.
  HeapBuffer stage_;
  size_t stage_begin_ = 0;
  size_t stage_final_ = 0;
  size_t stage_end_ = 0;
  uint32_t stage_position_ = 0;  // of stage_[0], from the block's start
};

// Reads `size` bytes from `offset` of the unpacked stream, as for the
// settings file: directly from the source when they lie in one stored block
// (checked against the block's CRC-32 when they are the whole block), else
// by decoding from the start of the chain that holds the first of them.
bool ReadUnpacked(PackageSource& source, uint64_t data_start, const BlockRecord* blocks, uint32_t block_count,
                  uint64_t offset, uint32_t size, void* buffer);

}  // namespace zt
