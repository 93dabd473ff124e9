/*
 * Reads entry contents through FileSource directly for a stored package, or through one forward
 * UnpackedStream over the blocks for a compressed one.
 */
#include "package/content_reader.h"

namespace zt {

ContentReader::ContentReader(const Package& package) : package_(package), source_(package.file()) {
  if (package.compressed()) {
    opened_ = stream_.Open(source_, package.data_start(), package.blocks(), package.block_count());
  }
}

bool ContentReader::Seek(uint64_t offset) {
  if (!package_.compressed()) return source_.Seek(offset);
  // Moves only forward: the gap from the current position is decoded and dropped, and a backward
  // offset or an unopened stream fails.
  return opened_ && offset >= stream_.position() && stream_.Skip(offset - stream_.position());
}

uint32_t ContentReader::Read(void* buffer, uint32_t size) {
  if (!package_.compressed()) return source_.Read(buffer, size);
  // All or nothing: the full size or 0.
  return opened_ && stream_.Read(buffer, size) ? size : 0;
}

uint64_t ContentReader::Lag(uint64_t offset) const {
  if (!package_.compressed() || offset <= stream_.position()) return 0;
  return offset - stream_.position();
}

bool ContentReader::Skip(uint64_t size) { return package_.compressed() && opened_ && stream_.Skip(size); }

}  // namespace zt
