#include "zip/zip_decoder.h"

namespace velmora::zip {

namespace {

struct DecoderMethod {
    uint16_t method;
    const char* name;
    std::unique_ptr<Decoder> (*make)(InputBuffer& input, uint64_t size);
};

// Every method an entry may use, by its number in the ZIP format; one file per decoder.
constexpr DecoderMethod methods[] = {
    {0, "stored", [](InputBuffer& input, uint64_t) { return make_stored_decoder(input); }},
    {8, "deflate", [](InputBuffer& input, uint64_t) { return make_deflate_decoder(input); }},
    {9, "deflate64", [](InputBuffer& input, uint64_t) { return make_deflate64_decoder(input); }},
    {12, "bzip2", [](InputBuffer& input, uint64_t) { return make_bzip2_decoder(input); }},
    {14, "lzma", [](InputBuffer& input, uint64_t size) { return make_lzma_decoder(input, size); }},
    {93, "zstandard", [](InputBuffer& input, uint64_t) { return make_zstd_decoder(input); }},
    {95, "xz", [](InputBuffer& input, uint64_t) { return make_xz_decoder(input); }},
};

const DecoderMethod* find_method(uint16_t method)
{
    for (auto& entry : methods) {
        if (entry.method == method)
            return &entry;
    }
    return nullptr;
}

} // namespace

bool has_own_decoder(uint16_t method) { return find_method(method) != nullptr; }

std::unique_ptr<Decoder> make_decoder(uint16_t method, InputBuffer& input, uint64_t size)
{
    const DecoderMethod* entry = find_method(method);
    return entry ? entry->make(input, size) : nullptr;
}

} // namespace velmora::zip
