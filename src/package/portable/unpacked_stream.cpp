/*
 * Decodes the unpacked stream of a version-2 package block by block, in one forward pass. Open
 * positions the stream at the first block of a chain. Read starts each block with StartBlock,
 * pulls its bytes through Take, and checks the block with FinishBlock once its last byte is handed
 * out. Stored blocks are read straight from the source, LZMA blocks are decoded into a circular
 * dictionary, and filtered blocks pass those decoded bytes through a staging buffer that undoes
 * the x86 filter. Blocks of one chain share the dictionary, and a stored block inside a chain is
 * copied into it by Feed.
 */
#include "package/portable/unpacked_stream.h"

#include <string.h>

#include "package/portable/crc32.h"
#include "package/portable/x86_filter.h"

namespace zt {

namespace {

constexpr size_t kInputSize = kCopyPieceSize;
constexpr size_t kStageSize = kCopyPieceSize;
// The SDK's own floor for a dictionary (LZMA_DIC_MIN in LzmaDec.c).
constexpr uint32_t kMinDictionarySize = 1u << 12;

}  // namespace

// The SDK passes back the address of allocator_.functions, the first member of Allocator, so the
// cast recovers the struct; a failed allocation hands null to the SDK.
void* UnpackedStream::AllocateProbabilities(void* allocator, size_t size) {
  HeapBuffer& buffer = *static_cast<Allocator*>(allocator)->buffer;
  return buffer.Allocate(size) ? buffer.data() : nullptr;
}

void UnpackedStream::FreeProbabilities(void* allocator, void* address) {
  // Null frees are ignored, so only real probabilities release the buffer.
  if (address) static_cast<Allocator*>(allocator)->buffer->Reset();
}

UnpackedStream::UnpackedStream() {
  LzmaDec_Construct(&decoder_);
  allocator_.functions.Alloc = AllocateProbabilities;
  allocator_.functions.Free = FreeProbabilities;
  allocator_.buffer = &probabilities_;
}

bool UnpackedStream::Open(PackageSource& source, uint64_t data_start, const BlockRecord* blocks, uint32_t block_count,
                          uint32_t first_block) {
  source_ = &source;
  blocks_ = blocks;
  block_count_ = block_count;
  next_block_ = first_block;
  block_ = nullptr;
  unpacked_left_ = 0;
  packed_position_ = data_start;
  position_ = 0;
  chain_ready_ = false;
  // first_block == block_count is accepted: the stream sits at its end, and the first Read fails.
  failed_ = first_block > block_count || (first_block < block_count && Continues(blocks[first_block]));
  // The chosen block's packed offset and unpacked position are the sums over the blocks before it.
  for (uint32_t i = 0; i < first_block && i < block_count; ++i) {
    packed_position_ += blocks[i].packed_size;
    position_ += blocks[i].unpacked_size;
  }
  return !failed_;
}

bool UnpackedStream::StartBlock() {
  // next_block_ advances before the checks, so feeds_next_ below looks at the block that follows.
  block_ = &blocks_[next_block_++];
  const BlockRecord& block = *block_;
  packed_left_ = block.packed_size;
  unpacked_left_ = block.unpacked_size;
  crc_ = 0;
  feeds_next_ = next_block_ < block_count_ && Continues(blocks_[next_block_]);
  // Verified already; checked again because this bounds what is allocated.
  if (block.unpacked_size == 0 || block.unpacked_size > kMaxBlockSize) return false;
  // A continuing block reuses its chain's dictionary. A block that starts a chain builds one
  // unless it is stored and nothing continues from it, since then nothing is decoded into or fed
  // to the dictionary.
  if (Continues(block)) {
    if (!chain_ready_) return false;
  } else {
    chain_ready_ = false;
    if ((block.method != kMethodStored || feeds_next_) && !StartChain()) return false;
  }
  // Stored bytes are copied out one for one, so the two sizes must match.
  if (block.method == kMethodStored) return block.packed_size == block.unpacked_size;
  if (block.method != kMethodLzma && block.method != kMethodLzmaX86) return false;

  // A new state and range coder; the chain's dictionary stays.
  if (Continues(block)) LzmaDec_InitDicAndState(&decoder_, False, True);
  // The input and stage buffers are allocated on first use and kept for later blocks.
  if (!input_.data() && !input_.Allocate(kInputSize)) return false;
  input_begin_ = input_end_ = 0;
  decoded_left_ = block.unpacked_size;
  if (block.method == kMethodLzmaX86) {
    if (!stage_.data() && !stage_.Allocate(kStageSize)) return false;
    stage_begin_ = stage_final_ = stage_end_ = 0;
    stage_position_ = 0;
  }
  return true;
}

bool UnpackedStream::StartChain() {
  const BlockRecord& block = *block_;
  CLzmaProps props;
  if (LzmaProps_Decode(&props, block.properties, kLzmaPropertiesSize) != SZ_OK || props.dicSize > kMaxDictionarySize) {
    return false;
  }
  // Matches reach back no further than the chain's start, so a chain
  // smaller than the dictionary needs no more room than itself.
  uint64_t chain = block.unpacked_size;
  // The sum stops once it reaches dicSize. Example: dicSize 8 MiB and a chain of 1 MiB and 2 MiB
  // blocks give a 3 MiB dictionary; a 1 KiB chain is raised to the 4 KiB floor.
  for (uint32_t i = next_block_; i < block_count_ && Continues(blocks_[i]) && chain < props.dicSize; ++i) {
    chain += blocks_[i].unpacked_size;
  }
  size_t dictionary = props.dicSize < chain ? props.dicSize : size_t(chain);
  if (dictionary < kMinDictionarySize) dictionary = kMinDictionarySize;
  if (dictionary_.size() < dictionary && !dictionary_.Allocate(dictionary)) return false;
  if (LzmaDec_AllocateProbs(&decoder_, block.properties, kLzmaPropertiesSize, &allocator_.functions) != SZ_OK) {
    return false;
  }
  decoder_.dic = dictionary_.data();
  decoder_.dicBufSize = dictionary;
  LzmaDec_Init(&decoder_);
  dictionary_read_ = 0;
  chain_ready_ = true;
  return true;
}

// As LZMA2 does for its uncompressed chunks.
void UnpackedStream::Feed(const uint8_t* bytes, uint32_t size) {
  while (size != 0) {
    // The dictionary is circular: writing restarts at 0 once dicPos reaches the buffer's end.
    if (decoder_.dicPos == decoder_.dicBufSize) decoder_.dicPos = 0;
    const SizeT room = decoder_.dicBufSize - decoder_.dicPos;
    const uint32_t n = size < room ? size : uint32_t(room);
    memcpy(dictionary_.data() + decoder_.dicPos, bytes, n);
    // Marks the dictionary as full once dicSize bytes in total have passed through it, so later
    // matches may reach back across the whole window.
    if (decoder_.checkDicSize == 0 && decoder_.prop.dicSize - decoder_.processedPos <= n) {
      decoder_.checkDicSize = decoder_.prop.dicSize;
    }
    decoder_.processedPos += n;
    decoder_.dicPos += n;
    bytes += n;
    size -= n;
  }
  // The fed bytes were already handed out by Take, so they count as read.
  dictionary_read_ = decoder_.dicPos;
}

bool UnpackedStream::FinishBlock() const {
  if (crc_ != block_->unpacked_crc32) return false;
  if (block_->method == kMethodStored) return true;
  // The range coder must end exactly here, with every packed byte used: a
  // pending match, a code left over or unread bytes are damage.
  return decoder_.remainLen == 0 && decoder_.code == 0 && decoder_.tempBufSize == 0 && input_begin_ == input_end_ &&
         packed_left_ == 0;
}

bool UnpackedStream::FillInput() {
  // Reads at most one buffer of the block's remaining packed bytes, seeking first because the
  // stream tracks its own place in packed_position_.
  const size_t n = packed_left_ < kInputSize ? size_t(packed_left_) : kInputSize;
  if (!source_->Seek(packed_position_) || source_->Read(input_.data(), uint32_t(n)) != n) return false;
  packed_position_ += n;
  packed_left_ -= n;
  input_begin_ = 0;
  input_end_ = n;
  return true;
}

// Decodes at least one more byte into the dictionary, whose bytes were all
// handed out.
bool UnpackedStream::Decode() {
  if (decoded_left_ == 0) return false;
  // Every byte up to dicPos has been handed out, so wrapping to 0 discards nothing unread.
  if (decoder_.dicPos == decoder_.dicBufSize) decoder_.dicPos = dictionary_read_ = 0;
  const SizeT start = decoder_.dicPos;
  const SizeT room = decoder_.dicBufSize - start;
  // Decoding stops at the block's unpacked size or the buffer's end, whichever comes first.
  // Example: 100 bytes left in the block with 4096 of room gives start + 100.
  const SizeT limit = start + (decoded_left_ < room ? decoded_left_ : room);
  for (;;) {
    if (input_begin_ == input_end_ && packed_left_ != 0 && !FillInput()) return false;
    SizeT used = input_end_ - input_begin_;
    const SizeT offered = used;
    ELzmaStatus status;
    if (LzmaDec_DecodeToDic(&decoder_, limit, input_.data() + input_begin_, &used, LZMA_FINISH_ANY, &status) != SZ_OK) {
      return false;
    }
    input_begin_ += used;
    // Returns as soon as any byte is produced; TakeDecoded asks again when it runs dry.
    if (decoder_.dicPos != start) {
      decoded_left_ -= uint32_t(decoder_.dicPos - start);
      return true;
    }
    // An end mark before the block's unpacked size, packed bytes that end
    // early, or (never from this SDK) a call that made no progress.
    if (status == LZMA_STATUS_FINISHED_WITH_MARK || offered == 0 || used == 0) return false;
  }
}

uint32_t UnpackedStream::TakeDecoded(uint8_t* out, uint32_t size) {
  // Decodes only when every decoded byte has been copied out, which Decode relies on.
  if (dictionary_read_ == decoder_.dicPos && !Decode()) return 0;
  const size_t ready = decoder_.dicPos - dictionary_read_;
  const uint32_t n = size < ready ? size : uint32_t(ready);
  memcpy(out, dictionary_.data() + dictionary_read_, n);
  dictionary_read_ += n;
  return n;
}

uint32_t UnpackedStream::TakeFiltered(uint8_t* out, uint32_t size) {
  if (stage_begin_ == stage_final_) {
    // The bytes held back go to the front, the next decoded ones behind.
    uint8_t* stage = stage_.data();
    // Up to 4 held-back bytes move to the front, and stage_position_ advances past the bytes
    // already handed out. Example: if X86Convert returned 65533 of 65536 bytes, 3 bytes move and
    // stage_position_ grows by 65533.
    const size_t held = stage_end_ - stage_final_;
    memmove(stage, stage + stage_final_, held);
    stage_position_ += uint32_t(stage_final_);
    stage_begin_ = 0;
    stage_end_ = held;
    // Fills the stage until it is full or the block's decoded bytes run out, counting those still
    // waiting in the dictionary.
    while (stage_end_ < kStageSize && (decoded_left_ != 0 || dictionary_read_ != decoder_.dicPos)) {
      const uint32_t n = TakeDecoded(stage + stage_end_, uint32_t(kStageSize - stage_end_));
      if (n == 0) return 0;
      stage_end_ += n;
    }
    stage_final_ = X86Convert(stage, stage_end_, stage_position_, X86Direction::kDecode);
    // At the block's end, bytes still held back are final as they stand.
    if (stage_position_ + stage_end_ == block_->unpacked_size) stage_final_ = stage_end_;
    if (stage_final_ == 0) return 0;
  }
  const size_t ready = stage_final_ - stage_begin_;
  const uint32_t n = size < ready ? size : uint32_t(ready);
  memcpy(out, stage_.data() + stage_begin_, n);
  stage_begin_ += n;
  return n;
}

uint32_t UnpackedStream::Take(uint8_t* out, uint32_t size) {
  switch (block_->method) {
    case kMethodStored: {
      if (!source_->Seek(packed_position_)) return 0;
      const uint32_t n = source_->Read(out, size);
      packed_position_ += n;
      packed_left_ -= n;
      // Bytes of a stored block enter the shared dictionary only when the next block continues the
      // chain and may refer back to them.
      if (feeds_next_) Feed(out, n);
      return n;
    }
    case kMethodLzma: return TakeDecoded(out, size);
    default: return TakeFiltered(out, size);
  }
}

bool UnpackedStream::Read(void* buffer, uint32_t size) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  while (size != 0 && !failed_) {
    if (unpacked_left_ == 0) {
      if (next_block_ >= block_count_ || !StartBlock()) return Fail();
      continue;
    }
    // The request is clamped to the current block, so Take never crosses a block boundary and crc_
    // covers exactly one block.
    const uint32_t n = Take(out, size < unpacked_left_ ? size : unpacked_left_);
    if (n == 0) return Fail();
    crc_ = Crc32Update(crc_, out, n);
    out += n;
    size -= n;
    unpacked_left_ -= n;
    position_ += n;
    // The CRC and the decoder's end state are checked exactly when the block's last byte goes out.
    if (unpacked_left_ == 0 && !FinishBlock()) return Fail();
  }
  return !failed_;
}

bool UnpackedStream::Skip(uint64_t size) {
  uint8_t piece[4096];
  while (size != 0) {
    const uint32_t n = size < sizeof piece ? uint32_t(size) : uint32_t(sizeof piece);
    if (!Read(piece, n)) return false;
    size -= n;
  }
  return !failed_;
}

bool ReadUnpacked(PackageSource& source, uint64_t data_start, const BlockRecord* blocks, uint32_t block_count,
                  uint64_t offset, uint32_t size, void* buffer) {
  if (size == 0) return true;
  uint64_t start = 0;  // of block i in the unpacked stream
  uint64_t packed = data_start;
  uint32_t i = 0;
  // Walks the table to the block that holds offset, adding up unpacked starts and packed offsets.
  for (; i < block_count && offset - start >= blocks[i].unpacked_size; ++i) {
    start += blocks[i].unpacked_size;
    packed += blocks[i].packed_size;
  }
  if (i == block_count) return false;
  const BlockRecord& block = blocks[i];
  // Fast path: the whole request lies inside one stored block, so it is read straight from the
  // source.
  if (block.method == kMethodStored && size <= block.unpacked_size - (offset - start)) {
    if (!source.Seek(packed + (offset - start)) || source.Read(buffer, size) != size) return false;
    // Part of a block is vouched for by the data CRC-32 that was checked
    // when the package was opened; the whole block by its own too.
    return size != block.unpacked_size || Crc32(buffer, size) == block.unpacked_crc32;
  }
  // Steps back to the block that starts the chain, since a continuing block needs the dictionary
  // built from there.
  for (; i > 0 && Continues(blocks[i]); --i) start -= blocks[i - 1].unpacked_size;
  UnpackedStream stream;
  // Skip decodes from the chain's start up to offset, and then the requested bytes are read.
  return stream.Open(source, data_start, blocks, block_count, i) && stream.Skip(offset - start) &&
         stream.Read(buffer, size);
}

}  // namespace zt
