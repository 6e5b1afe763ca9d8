#include "zip/zip_decoder.h"

namespace velmora::zip {

namespace {

enum Method : uint16_t {
    stored = 0,
    deflate = 8,
    deflate64 = 9,
    bzip2 = 12,
    lzma = 14,
    zstandard = 93,
    xz = 95,
};

} // namespace

bool has_own_decoder(uint16_t method)
{
    return method == stored || method == deflate || method == deflate64 || method == bzip2 || method == lzma
        || method == zstandard || method == xz;
}

std::unique_ptr<Decoder> make_decoder(uint16_t method, InputBuffer& input, uint64_t size)
{
    switch (method) {
    case stored:
        return make_stored_decoder(input);
    case deflate:
        return make_deflate_decoder(input);
    case deflate64:
        return make_deflate64_decoder(input);
    case bzip2:
        return make_bzip2_decoder(input);
    case lzma:
        return make_lzma_decoder(input, size);
    case zstandard:
        return make_zstd_decoder(input);
    case xz:
        return make_xz_decoder(input);
    default:
        return nullptr;
    }
}

} // namespace velmora::zip
