// The LZMA SDK's decoder and encoder headers (Debian's lzma-dev, compiled
// from where the package installs them). Its Types.h includes <windows.h>
// on Windows only for types that neither the decoder nor the encoder uses
// in its interface, so portable code reads it as on any other system.
#pragma once

#pragma push_macro("_WIN32")
#undef _WIN32
#include "lzma_sdk/LzmaDec.h"
#include "lzma_sdk/LzmaEnc.h"
#pragma pop_macro("_WIN32")

// Defined by LzmaDec.c, which this version's header does not declare: the
// call that starts a new state and range coder over the same dictionary.
#ifdef __cplusplus
extern "C"
#endif
void LzmaDec_InitDicAndState(CLzmaDec* p, Bool initDic, Bool initState);
