/* The SDK's encoder is compiled here, so that this file can reach its
   match finder: filling the window needs it, and the SDK offers no call. */
#include "lzma_sdk/LzmaEnc.c"

#include "package/portable/lzma_continuing_encoder.h"

SRes ZtLzmaEncodeContinuing(Byte *dest, SizeT *dest_size, const Byte *window, SizeT window_size, SizeT size,
                            UInt64 position, const CLzmaEncProps *props, Byte *props_encoded, SizeT *props_size,
                            ICompressProgress *progress, ISzAlloc *alloc)
{
  CLzmaEnc *p = (CLzmaEnc *)LzmaEnc_Create(alloc);
  CSeqOutStreamBuf out;
  SRes res;
  if (p == 0)
    return SZ_ERROR_MEM;
  out.funcTable.Write = MyWrite;
  out.data = dest;
  out.rem = *dest_size;
  out.overflow = False;
  res = LzmaEnc_SetProps(p, props);
  if (res == SZ_OK)
    res = LzmaEnc_WriteProperties(p, props_encoded, props_size);
  if (res == SZ_OK)
  {
    p->writeEndMark = False;
    p->rc.outStream = &out.funcTable;
    /* `window` is followed in memory by the bytes to encode. */
    res = LzmaEnc_MemPrepare(p, window, window_size + size, 0, alloc, alloc);
  }
  if (res == SZ_OK && window_size != 0)
  {
    p->matchFinder.Init(p->matchFinderObj);
    p->needInit = 0;
    p->matchFinder.Skip(p->matchFinderObj, (UInt32)window_size);
    /* Not 0: the first symbol may be a match, and literals take the
       window's last byte as context, as the decoder does. */
    p->nowPos64 = position;
  }
  if (res == SZ_OK)
    res = LzmaEnc_Encode2(p, progress);
  LzmaEnc_Destroy(p, alloc, alloc);
  *dest_size -= out.rem;
  if (out.overflow)
    return SZ_ERROR_OUTPUT_EOF;
  return res;
}
