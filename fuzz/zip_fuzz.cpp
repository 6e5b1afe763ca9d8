// libFuzzer target over the ZIP reader, its decoders and the entry path rules.
//
// The first byte chooses what the rest is: 0 a whole archive (every entry opened, read to the
// end and its name turned into a path), 1-4 a raw stream for the Deflate64, LZMA, Zstandard or
// XZ decoder, 6 one for the bzip2 decoder, anything else an entry name. Any crash, sanitizer
// report or hang is a finding; errors are expected.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "zip/zip_archive.h"
#include "zip/zip_decoder.h"
#include "zip/zip_safe_path.h"

namespace {

using namespace velmora;

// Entries may legitimately declare gigabytes; reading that much per input would only slow the
// search down.
constexpr uint64_t read_limit = 8 * 1024 * 1024;

class MemorySource final : public zip::ByteSource {
public:
    explicit MemorySource(std::span<const uint8_t> bytes) : m_bytes(bytes) { }
    Result<size_t> read(std::span<uint8_t> out) override
    {
        size_t count = std::min(out.size(), m_bytes.size());
        std::memcpy(out.data(), m_bytes.data(), count);
        m_bytes = m_bytes.subspan(count);
        return count;
    }

private:
    std::span<const uint8_t> m_bytes;
};

void check_path(std::string_view name)
{
    auto path = zip::safe_relative_path(name);
    if (!path)
        return;
    if (path->is_absolute())
        std::abort();
    for (const auto& part : *path)
        if (part == ".." || part == "." || part.empty())
            std::abort();
}

void fuzz_archive(std::span<const uint8_t> bytes)
{
    auto archive = zip::Archive::open_memory(bytes);
    if (!archive)
        return;
    std::vector<uint8_t> chunk(8192);
    for (size_t i = 0; i < archive->entry_count(); ++i) {
        check_path(archive->entry(i).name);
        auto reader = archive->open_entry(i);
        if (!reader)
            continue;
        (void)reader->memory(); // the header as the unpacking reads it before decoding
        uint64_t total = 0;
        while (total < read_limit) {
            auto count = reader->read(chunk);
            if (!count || *count == 0)
                break;
            total += *count;
        }
    }
}

void fuzz_decoder(uint16_t method, std::span<const uint8_t> bytes)
{
    MemorySource source(bytes);
    zip::InputBuffer input(source, 4096);
    (void)zip::decoder_memory(method, bytes.first(std::min<size_t>(bytes.size(), 4096)), 1 << 20);
    auto decoder = zip::make_decoder(method, input, 1 << 20);
    std::vector<uint8_t> chunk(8192);
    uint64_t total = 0;
    while (total < read_limit) {
        auto count = decoder->read(chunk);
        if (!count || *count == 0)
            break;
        total += *count;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    std::span<const uint8_t> rest(data + 1, size - 1);
    if (data[0] == 0) {
        fuzz_archive(rest);
    } else if (data[0] <= 4 || data[0] == 6) {
        static constexpr uint16_t methods[] = {9, 14, 93, 95, 0, 12};
        fuzz_decoder(methods[data[0] - 1], rest);
    } else {
        check_path(std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()));
    }
    return 0;
}
