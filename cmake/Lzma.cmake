# The LZMA SDK's C sources as Debian's lzma-dev installs them (scripts/
# setup.sh), compiled from there. Single-threaded (_7ZIP_ST), so that the
# encoder's output is the same on every host and in both trees.
set(ZT_LZMA_SDK /usr/include/lzma CACHE PATH "Folder of the LZMA SDK's C sources (Debian package lzma-dev)")
foreach(file LzmaDec.c LzmaEnc.c LzFind.c)
  if(NOT EXISTS ${ZT_LZMA_SDK}/${file})
    message(FATAL_ERROR "${ZT_LZMA_SDK}/${file} not found: install lzma-dev (scripts/setup.sh)")
  endif()
endforeach()

# Sources include "lzma_sdk/LzmaDec.h": the folder also holds liblzma's
# headers (version.h, filter.h ...), which must shadow nothing.
zt_include_root(lzma_root lzma_sdk ${ZT_LZMA_SDK})

# The decoder goes into the stub (with its size flags) and everything that
# reads packages; the encoder only into the packer and tests.
add_library(zt_lzma_dec STATIC ${ZT_LZMA_SDK}/LzmaDec.c)
# The encoder's LzmaEnc.c is compiled inside lzma_continuing_encoder.c.
add_library(zt_lzma_enc STATIC ${PROJECT_SOURCE_DIR}/src/package/portable/lzma_continuing_encoder.c ${ZT_LZMA_SDK}/LzFind.c)
foreach(target zt_lzma_dec zt_lzma_enc)
  target_compile_definitions(${target} PUBLIC _7ZIP_ST)
  target_include_directories(${target} PUBLIC ${lzma_root})
endforeach()
zt_include_root(package_root package ${PROJECT_SOURCE_DIR}/src/package)
target_include_directories(zt_lzma_enc PUBLIC ${package_root})
if(WIN32)
  # The stub's flags that C knows, but for speed: the decoder sets how fast
  # a compressed package installs, and -O2 without the SDK's _LZMA_SIZE_OPT
  # decodes 1.5 times as fast as its smallest form for 2 KiB. Without unwind
  # tables the linker can drop the functions the stub never calls.
  target_compile_options(zt_lzma_dec PRIVATE -O2 -fno-asynchronous-unwind-tables -ffunction-sections -fdata-sections)
endif()
