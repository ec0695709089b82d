# The reference LZFSE codec, built from the BSD-3-Clause sources that scripts/setup unpacks from
# Debian's apfs-dkms package into .deps/ (never committed, never linked into the application):
#   lzfse-reference   the encoder and decoder program, optimised and without sanitizers, with which
#                     the build compresses the city table;
#   lzfse_reference   a library of both for the tests and the benchmarks, with a few helpers of our
#                     own (Foundation/Tests/Support/ReferenceLZFSE.h).
# The sources are kernel-flavoured: five shim headers map the kernel's headers onto the C library.
# VARNEL_LZFSE_REFERENCE is TRUE when both targets exist.
set(VARNEL_LZFSE_REFERENCE_DIR ${PROJECT_SOURCE_DIR}/.deps/apfs-dkms/usr/src/linux-apfs-rw-0.3.0-1/lzfse
    CACHE PATH "Sources of the reference LZFSE codec")
set(VARNEL_LZFSE_REFERENCE FALSE)
if(NOT EXISTS ${VARNEL_LZFSE_REFERENCE_DIR}/lzfse_decode_base.c)
  message(WARNING "reference LZFSE sources missing in ${VARNEL_LZFSE_REFERENCE_DIR} (run scripts/setup): "
                  "no city table is built and the decoder's comparisons with the reference are skipped")
  return()
endif()
enable_language(C)
set(VARNEL_LZFSE_REFERENCE TRUE)

set(shims ${CMAKE_BINARY_DIR}/lzfse-reference-shims)
file(CONFIGURE OUTPUT ${shims}/linux/stddef.h CONTENT "#include <stddef.h>\n#include <stdlib.h>\n")
file(CONFIGURE OUTPUT ${shims}/linux/types.h CONTENT "#include <stdint.h>\n")
file(CONFIGURE OUTPUT ${shims}/linux/string.h CONTENT "#include <string.h>\n")
file(CONFIGURE OUTPUT ${shims}/linux/limits.h CONTENT "#include <limits.h>\n")
file(CONFIGURE OUTPUT ${shims}/linux/slab.h CONTENT "#define kmalloc(size, flags) malloc(size)\n#define kfree free\n")

set(codec_sources)
foreach(name lzfse_decode lzfse_decode_base lzfse_encode lzfse_encode_base lzfse_fse lzvn_decode_base
             lzvn_encode_base)
  list(APPEND codec_sources ${VARNEL_LZFSE_REFERENCE_DIR}/${name}.c)
endforeach()

add_executable(lzfse-reference ${VARNEL_LZFSE_REFERENCE_DIR}/lzfse_main.c ${codec_sources})
target_include_directories(lzfse-reference SYSTEM PRIVATE ${shims} ${VARNEL_LZFSE_REFERENCE_DIR})
# Whatever the build type: the city table is compressed once per build folder and should not wait
# on a sanitized encoder.
set_property(TARGET lzfse-reference PROPERTY COMPILE_OPTIONS -O2 -w)
set_property(TARGET lzfse-reference PROPERTY LINK_OPTIONS "")

add_library(lzfse_reference STATIC ${codec_sources} ${PROJECT_SOURCE_DIR}/Foundation/Tests/Support/ReferenceLZFSE.c)
target_include_directories(lzfse_reference SYSTEM PRIVATE ${shims} ${VARNEL_LZFSE_REFERENCE_DIR})
target_include_directories(lzfse_reference PUBLIC ${PROJECT_SOURCE_DIR})
# The encoder shifts by -1 for a symbol that takes every state, which it then never uses: a fault of
# the reference that UndefinedBehaviorSanitizer would stop the tests on. AddressSanitizer stays.
target_compile_options(lzfse_reference PRIVATE -w $<$<BOOL:${VARNEL_SANITIZE}>:-fno-sanitize=undefined>)
