#include "package/portable/block_encoder.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <system_error>

#include "package/portable/crc32.h"
#include "package/portable/lzma_continuing_encoder.h"
#include "package/portable/x86_filter.h"

namespace zt {

namespace {

void* Allocate(void*, size_t size) { return malloc(size); }
void Free(void*, void* address) { free(address); }
ISzAlloc g_allocator = {Allocate, Free};

bool IsSettingsName(const std::string& name) {
  const size_t n = sizeof kSettingsEntryName - 1;
  if (name.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    const char a = name[i], b = kSettingsEntryName[i];
    if (a != b && !((a | 0x20) == (b | 0x20) && (b | 0x20) >= 'a' && (b | 0x20) <= 'z')) return false;
  }
  return true;
}

size_t Repeats(std::vector<uint32_t>& values) {
  std::sort(values.begin(), values.end());
  size_t repeats = 0;
  for (size_t i = 1; i < values.size(); ++i) repeats += values[i] == values[i - 1];
  return repeats;
}

// Whether the x86 filter is likely to pay on a block: it turns the operand
// of each call it converts into the call's target, which helps where the
// targets repeat more often than the operands did (code calling the same
// functions from many places) and hurts where they do not (the same code
// again at other places, as in families of small DLLs, or data that only
// looks like calls). Counting both costs one pass, no trial packing.
bool FilterPays(const std::vector<uint8_t>& block) {
  std::vector<uint32_t> operands, targets;
  for (size_t i = 0; i + 5 <= block.size();) {
    if ((block[i] & 0xFE) != 0xE8) {
      ++i;
      continue;
    }
    if (block[i + 4] == 0x00 || block[i + 4] == 0xFF) {  // the ones the filter converts
      const uint32_t operand = LoadU32(&block[i + 1]);
      operands.push_back(operand);
      targets.push_back((operand + uint32_t(i + 5)) & 0x1FFFFFF);
    }
    i += 5;
  }
  return Repeats(targets) > Repeats(operands);
}

// The SDK reports its input position as it goes, from the chain's start
// when the block continues one; first member, so that the SDK's pointer to
// the interface is one to the whole.
struct ProgressReport {
  ICompressProgress functions;
  std::atomic<uint32_t>* done;
  uint64_t start;
};

SRes ReportProgress(void* p, UInt64 in_size, UInt64) {
  ProgressReport* report = static_cast<ProgressReport*>(p);
  if (in_size != UInt64(-1)) report->done->store(uint32_t(in_size - report->start), std::memory_order_relaxed);
  return SZ_OK;
}

}  // namespace

bool EncodeBlock(const uint8_t* data, uint32_t size, BlockMethod method, const LzmaSettings& settings,
                 BlockRecord* record, std::vector<uint8_t>* packed, std::atomic<uint32_t>* done,
                 const BlockChain& chain) {
  if (size == 0 || size > kMaxBlockSize) return false;
  *record = BlockRecord();
  record->unpacked_size = size;
  record->unpacked_crc32 = Crc32(data, size);
  const bool continues = chain.window_size != 0;
  if (continues) record->flags = kBlockContinues;
  if (method != kMethodStored) {
    // The encoder reads the window and the block as one run of memory.
    std::vector<uint8_t> input;
    if (continues || method == kMethodLzmaX86) {
      input.reserve(size_t(chain.window_size) + size);
      input.assign(chain.window, chain.window + chain.window_size);
      input.insert(input.end(), data, data + size);
      if (method == kMethodLzmaX86) X86Convert(input.data() + chain.window_size, size, 0, X86Direction::kEncode);
    }
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.level = settings.level;
    props.dictSize = std::min(settings.dictionary_size, kMaxDictionarySize);
    // Every block of a chain must state the same dictionary size.
    props.reduceSize = uint32_t(std::min<uint64_t>(std::max<uint64_t>(chain.size, size), UINT32_MAX));
    // The SDK's defaults, fixed here so that they cannot drift: literals
    // after 3 bits of context, no position bits for literals (x86 code is
    // not aligned), 4-byte alignment for matches.
    props.lc = 3;
    props.lp = 0;
    props.pb = 2;
    props.numThreads = 1;
    // One byte less than the block: LZMA that does not pay fails with
    // SZ_ERROR_OUTPUT_EOF, and the block is stored.
    packed->resize(size - 1 + (size == 1));
    SizeT packed_size = size - 1;
    SizeT props_size = kLzmaPropertiesSize;
    ProgressReport report = {{ReportProgress}, done, continues ? chain.position : 0};
    const SRes result = ZtLzmaEncodeContinuing(
        packed->data(), &packed_size, input.empty() ? data : input.data(), chain.window_size, size,
        continues ? chain.position : 0, &props, record->properties, &props_size, done ? &report.functions : nullptr,
        &g_allocator);
    if (result == SZ_OK && props_size == kLzmaPropertiesSize) {
      packed->resize(packed_size);
      record->packed_size = packed_size;
      record->method = method;
      return true;
    }
    if (result != SZ_ERROR_OUTPUT_EOF) return false;
    // A stored block of a chain keeps the chain's properties: its bytes
    // join the dictionary that they size.
    if (chain.size <= size) memset(record->properties, 0, sizeof record->properties);
  }
  packed->assign(data, data + size);
  record->packed_size = size;
  record->method = kMethodStored;
  if (done) done->store(size, std::memory_order_relaxed);
  return true;
}

struct BlockPackageWriter::Job {
  std::vector<uint8_t> unpacked;
  BlockMethod method = kMethodStored;
  BlockChain chain;
  std::vector<uint8_t> window;      // chain.window's bytes
  std::vector<uint8_t> raw_window;  // the same bytes unfiltered, when they were filtered
  BlockRecord record;
  std::vector<uint8_t> packed;
  std::atomic<uint32_t> done{0};
  std::future<bool> result;

  bool Encode(const LzmaSettings& settings) {
    chain.window = window.data();
    chain.window_size = uint32_t(window.size());
    const bool ok = EncodeBlock(unpacked.data(), uint32_t(unpacked.size()), method, settings, &record, &packed,
                                &done, chain);
    // Kept only while the block may have to be packed again (CollectOldest).
    if (raw_window.empty()) std::vector<uint8_t>().swap(unpacked);
    return ok;
  }
};

BlockPackageWriter::BlockPackageWriter(const std::vector<PackageItem>& items, const LzmaSettings& settings,
                                       unsigned threads)
    : items_(items), settings_(settings), threads_(threads < 1 ? 1 : threads) {}

// A job's thread reads its own buffers only: it must end before they go.
BlockPackageWriter::~BlockPackageWriter() {
  for (const std::unique_ptr<Job>& job : jobs_) {
    if (job->result.valid()) job->result.wait();
  }
}

bool BlockPackageWriter::Plan() {
  block_sizes_.clear();
  auto split = [this](uint64_t size) {
    for (; size > kMaxBlockSize; size -= kMaxBlockSize) block_sizes_.push_back(kMaxBlockSize);
    if (size) block_sizes_.push_back(uint32_t(size));
  };
  size_t first = 0;
  if (!items_.empty() && IsSettingsName(items_[0].name)) {
    split(items_[0].size);
    first = 1;
  }
  stored_blocks_ = block_sizes_.size();
  uint64_t rest = 0;
  for (size_t i = first; i < items_.size(); ++i) rest += items_[i].size;
  const uint32_t block_size = std::max<uint32_t>(1, std::min(settings_.block_size, kMaxBlockSize));
  for (; rest > block_size; rest -= block_size) block_sizes_.push_back(block_size);
  if (rest) block_sizes_.push_back(uint32_t(rest));
  chain_size_ = 0;
  for (size_t i = stored_blocks_; i < block_sizes_.size(); ++i) chain_size_ += block_sizes_[i];
  chain_position_ = 0;
  window_.clear();
  raw_window_.clear();
  window_was_stored_ = false;
  jobs_.clear();
  packed_unpacked_ = 0;
  failed_ = false;
  records_.clear();
  block_.clear();
  block_has_pe_ = false;
  entry_ = 0;
  entry_left_ = items_.empty() ? 0 : items_[0].size;
  entry_seen_ = 0;
  entry_is_pe_ = false;
  data_crc32_ = 0;
  PackagePlan plan;
  return PlanPackage(items_, std::vector<BlockRecord>(block_sizes_.size()), &plan);
}

std::vector<uint8_t> BlockPackageWriter::Start() const {
  PackagePlan plan;
  PlanPackage(items_, std::vector<BlockRecord>(block_sizes_.size()), &plan);
  return std::vector<uint8_t>(kHeaderSize + plan.directory.size(), 0);
}

bool BlockPackageWriter::Append(const BlockRecord& record, const std::vector<uint8_t>& bytes,
                                std::vector<uint8_t>* packed) {
  records_.push_back(record);
  packed_unpacked_ += record.unpacked_size;
  data_crc32_ = Crc32Update(data_crc32_, bytes.data(), bytes.size());
  packed->insert(packed->end(), bytes.begin(), bytes.end());
  Report();
  return true;
}

void BlockPackageWriter::Report() const {
  if (!report_) return;
  uint64_t done = packed_unpacked_;
  for (const std::unique_ptr<Job>& job : jobs_) done += job->done.load(std::memory_order_relaxed);
  report_(done);
}

bool BlockPackageWriter::CollectOldest(bool wait, std::vector<uint8_t>* packed) {
  Job& job = *jobs_.front();
  if (job.result.valid()) {
    if (!wait && job.result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return true;
    while (job.result.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) Report();
    if (!job.result.get()) {
      failed_ = true;
      return false;
    }
  }
  // Its window was the block before as filtered, which was stored after
  // all: the decoder holds that block's plain bytes.
  if (window_was_stored_) {
    job.window.swap(job.raw_window);
    job.raw_window.clear();
    if (!job.Encode(settings_)) {
      failed_ = true;
      return false;
    }
  }
  window_was_stored_ = job.method == kMethodLzmaX86 && job.record.method == kMethodStored;
  const std::unique_ptr<Job> done = std::move(jobs_.front());
  jobs_.erase(jobs_.begin());
  return Append(done->record, done->packed, packed);
}

bool BlockPackageWriter::FinishBlock(std::vector<uint8_t>* packed) {
  const size_t index = records_.size() + jobs_.size();
  std::unique_ptr<Job> job(new Job);
  job->method = index < stored_blocks_                    ? kMethodStored
                : block_has_pe_ && FilterPays(block_) ? kMethodLzmaX86
                                                        : kMethodLzma;
  block_has_pe_ = false;
  job->unpacked.swap(block_);
  if (index >= stored_blocks_) {
    job->chain.size = chain_size_;
    job->chain.position = chain_position_;
    chain_position_ += job->unpacked.size();
    job->window.swap(window_);
    job->raw_window.swap(raw_window_);
    if (index + 1 < block_sizes_.size()) TakeWindow(*job);
  }
  if (threads_ == 1) {
    if (!job->Encode(settings_)) return false;
    jobs_.push_back(std::move(job));
    return CollectOldest(true, packed);
  }
  while (jobs_.size() >= threads_) {
    if (!CollectOldest(true, packed)) return false;
  }
  Job* j = job.get();
  const LzmaSettings& settings = settings_;
  const auto encode = [j, &settings] { return j->Encode(settings); };
  try {
    job->result = std::async(std::launch::async, encode);
  } catch (const std::system_error&) {  // no thread to be had: pack it here
    if (!encode()) return false;
  }
  jobs_.push_back(std::move(job));
  while (!jobs_.empty() && !failed_) {
    const size_t before = jobs_.size();
    if (!CollectOldest(false, packed)) return false;
    if (jobs_.size() == before) break;
  }
  return true;
}

// The next block's window: this one's last bytes, as the decoder will hold
// them if LZMA packs this block.
void BlockPackageWriter::TakeWindow(const Job& job) {
  const std::vector<uint8_t>& bytes = job.unpacked;
  const size_t size = std::min<size_t>(bytes.size(), settings_.dictionary_size);
  if (job.method != kMethodLzmaX86) {
    window_.assign(bytes.end() - size, bytes.end());
    return;
  }
  // The filter's decisions depend on every byte before: it runs from the start.
  std::vector<uint8_t> filtered(bytes);
  X86Convert(filtered.data(), filtered.size(), 0, X86Direction::kEncode);
  window_.assign(filtered.end() - size, filtered.end());
  raw_window_.assign(bytes.end() - size, bytes.end());
}

bool BlockPackageWriter::Flush(std::vector<uint8_t>* packed) {
  while (!jobs_.empty()) {
    if (!CollectOldest(true, packed)) return false;
  }
  return !failed_;
}

bool BlockPackageWriter::AddData(const void* data, size_t size, std::vector<uint8_t>* packed) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (size != 0) {
    while (entry_left_ == 0) {
      if (++entry_ >= items_.size()) return false;
      entry_left_ = items_[entry_].size;
      entry_seen_ = 0;
      entry_is_pe_ = false;
    }
    const size_t index = records_.size() + jobs_.size();
    if (failed_ || index >= block_sizes_.size()) return false;
    const uint64_t room = block_sizes_[index] - block_.size();
    const size_t n = size_t(std::min<uint64_t>({size, entry_left_, room}));
    for (size_t k = 0; entry_seen_ + k < 2 && k < n; ++k) entry_head_[entry_seen_ + k] = p[k];
    if (entry_seen_ < 2 && entry_seen_ + n >= 2) entry_is_pe_ = entry_head_[0] == 'M' && entry_head_[1] == 'Z';
    entry_seen_ += n;
    block_has_pe_ |= entry_is_pe_;
    block_.insert(block_.end(), p, p + n);
    p += n;
    size -= n;
    entry_left_ -= n;
    if (block_.size() == block_sizes_[index] && !FinishBlock(packed)) return false;
  }
  return true;
}

bool BlockPackageWriter::Finish(std::vector<uint8_t>* start, uint8_t (&trailer)[kTrailerSize]) const {
  // Every block was handed over on its last byte, in AddData, and Flush
  // collected the ones still being packed.
  if (records_.size() != block_sizes_.size() || !block_.empty() || !jobs_.empty()) return false;
  PackagePlan plan;
  if (!PlanPackage(items_, records_, &plan)) return false;
  plan.header.data_crc32 = data_crc32_;
  start->resize(kHeaderSize);
  uint8_t header[kHeaderSize];
  EncodeHeader(plan.header, header);
  std::copy(header, header + kHeaderSize, start->begin());
  start->insert(start->end(), plan.directory.begin(), plan.directory.end());
  EncodeTrailer(plan.header, trailer);
  return true;
}

std::vector<uint8_t> BuildPackageV2(const std::vector<PackageItem>& items, const std::vector<std::string>& contents,
                                    const LzmaSettings& settings, unsigned threads) {
  BlockPackageWriter writer(items, settings, threads);
  if (!writer.Plan()) return {};
  std::vector<uint8_t> out = writer.Start();
  const size_t directory_end = out.size();
  for (const std::string& content : contents) {
    if (!writer.AddData(content.data(), content.size(), &out)) return {};
  }
  if (!writer.Flush(&out)) return {};
  std::vector<uint8_t> start;
  uint8_t trailer[kTrailerSize];
  if (!writer.Finish(&start, trailer) || start.size() != directory_end) return {};
  std::copy(start.begin(), start.end(), out.begin());
  out.insert(out.end(), trailer, trailer + kTrailerSize);
  return out;
}

}  // namespace zt
