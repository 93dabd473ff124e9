// The entries' contents in directory order, from either kind of package. A
// stored package is read where each entry lies; a compressed one is decoded
// once, front to back: its entries are read in order, the contents of those
// passed over are decoded and dropped (Skip), and every block's CRC-32 is
// checked once the whole stream has been read.
#pragma once

#include <stdint.h>

#include "package/file_source.h"
#include "package/package.h"
#include "package/portable/unpacked_stream.h"

namespace zt {

class ContentReader {
 public:
  // The package must stay open while the reader is used.
  explicit ContentReader(const Package& package);
  ContentReader(const ContentReader&) = delete;
  ContentReader& operator=(const ContentReader&) = delete;

  // To an entry's offset; in a compressed package only forward.
  bool Seek(uint64_t offset);
  // The bytes read: size, or fewer when the package ends, cannot be read
  // or (compressed) fails a check.
  uint32_t Read(void* buffer, uint32_t size);
  // How many bytes a compressed package must decode before it reaches
  // offset, which Skip does in steps of the caller's choosing; 0 for a
  // stored package, which seeks.
  uint64_t Lag(uint64_t offset) const;
  bool Skip(uint64_t size);

 private:
  const Package& package_;
  FileSource source_;
  UnpackedStream stream_;
  bool opened_ = false;
};

}  // namespace zt
