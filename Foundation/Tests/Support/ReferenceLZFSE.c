/* Entry points into the reference LZFSE codec for the tests (see ReferenceLZFSE.h). The header
   conversion is the decoder's own static function: its source is included here, with its public
   decoder renamed so that it does not clash with the library's copy. */

#include "lzfse.h"

#define lzfse_decode varnel_reference_unused_decode
#include "lzfse_decode_base.c"
#undef lzfse_decode

size_t varnel_reference_encode(uint8_t* destination, size_t destinationSize, const uint8_t* source,
                               size_t sourceSize) {
    static const uint8_t nothing = 0;  /* the encoder copies from its source even when it is empty */
    if (source == NULL) source = &nothing;
    return lzfse_encode_buffer(destination, destinationSize, source, sourceSize, NULL);
}

size_t varnel_reference_decode(uint8_t* destination, size_t destinationSize, const uint8_t* source,
                               size_t sourceSize) {
    return lzfse_decode_buffer(destination, destinationSize, source, sourceSize, NULL);
}

size_t varnel_reference_plain_header_size(void) { return sizeof(lzfse_compressed_block_header_v1); }

size_t varnel_reference_packed_header_size(const uint8_t* packed) {
    lzfse_compressed_block_header_v2 header;
    memcpy(&header, packed, offsetof(lzfse_compressed_block_header_v2, freq));
    return lzfse_decode_v2_header_size(&header);
}

int varnel_reference_plain_header(const uint8_t* packed, uint8_t* plain) {
    lzfse_compressed_block_header_v1 header;
    int status = lzfse_decode_v1(&header, (const lzfse_compressed_block_header_v2*)packed);
    memcpy(plain, &header, sizeof header);
    return status;
}
