// LZMA that goes on from the bytes before it: the encoder's window is
// filled with `window` bytes that the decoder already holds in its
// dictionary, and the stream starts at stream position `position` (for the
// position bits), as a decoder that keeps its dictionary but resets its
// state and range coder (LzmaDec_InitDicAndState(p, False, True)) reads
// it. With window_size 0 and position 0 it is LzmaEncode without an end
// marker. For the packer only.
#pragma once

#include "package/portable/lzma_sdk.h"

#ifdef __cplusplus
extern "C" {
#endif

SRes ZtLzmaEncodeContinuing(Byte *dest, SizeT *dest_size, const Byte *window, SizeT window_size, SizeT size,
                            UInt64 position, const CLzmaEncProps *props, Byte *props_encoded, SizeT *props_size,
                            ICompressProgress *progress, ISzAlloc *alloc);

#ifdef __cplusplus
}
#endif
