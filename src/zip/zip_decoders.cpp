/*
 * Maps an entry's ZIP method number to the functions that build its decoder and estimate its
 * memory. The public functions all look the number up through find_method in one constant table,
 * so a method added there is at once reported as supported, constructible and measurable.
 */
#include "zip/zip_decoder.h"

namespace velmora::zip {

namespace {

struct DecoderMethod {
    uint16_t method;
    const char* name;
    // Takes the size for every method so that the table has one signature; the lambdas below drop
    // it where the decoder does not need it, and convert to plain function pointers because they
    // capture nothing.
    std::unique_ptr<Decoder> (*make)(InputBuffer& input, uint64_t size);
    uint64_t (*memory)(std::span<const uint8_t> head, uint64_t size);
};

// Every method an entry may use, by its number in the ZIP format; one file per decoder.
constexpr DecoderMethod methods[] = {
    {0, "stored", [](InputBuffer& input, uint64_t) { return make_stored_decoder(input); },
        [](std::span<const uint8_t>, uint64_t) { return uint64_t(0); }},
    {8, "deflate", [](InputBuffer& input, uint64_t) { return make_deflate_decoder(input); }, inflate_memory},
    {9, "deflate64", [](InputBuffer& input, uint64_t) { return make_deflate64_decoder(input); }, inflate_memory},
    {12, "bzip2", [](InputBuffer& input, uint64_t) { return make_bzip2_decoder(input); }, bzip2_memory},
    {14, "lzma", [](InputBuffer& input, uint64_t size) { return make_lzma_decoder(input, size); }, lzma_memory},
    {93, "zstandard", [](InputBuffer& input, uint64_t) { return make_zstd_decoder(input); }, zstd_memory},
    {95, "xz", [](InputBuffer& input, uint64_t) { return make_xz_decoder(input); }, xz_memory},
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

// Returns null for a method that is not in the table, so callers test the result or ask
// has_own_decoder first.
std::unique_ptr<Decoder> make_decoder(uint16_t method, InputBuffer& input, uint64_t size)
{
    const DecoderMethod* entry = find_method(method);
    return entry ? entry->make(input, size) : nullptr;
}

// An unknown method gives 0, as stored does, so 0 does not tell that a decoder exists.
uint64_t decoder_memory(uint16_t method, std::span<const uint8_t> head, uint64_t size)
{
    const DecoderMethod* entry = find_method(method);
    return entry ? entry->memory(head, size) : 0;
}

} // namespace velmora::zip
