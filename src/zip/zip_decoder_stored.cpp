#include <cstring>

#include "zip/zip_decoder.h"

namespace velmora::zip {

namespace {

// Method 0: the bytes as they are. Read through the same large raw blocks as the other methods:
// libzip's own path for stored entries reads the file in as small pieces as it is asked for.
class StoredDecoder final : public Decoder {
public:
    explicit StoredDecoder(InputBuffer& input) : m_input(input) { }

    Result<size_t> read(std::span<uint8_t> out) override
    {
        size_t done = 0;
        while (done < out.size()) {
            auto bytes = TRY(m_input.available());
            if (bytes.empty())
                break;
            size_t count = std::min(bytes.size(), out.size() - done);
            std::memcpy(out.data() + done, bytes.data(), count);
            m_input.consume(count);
            done += count;
        }
        return done;
    }

private:
    InputBuffer& m_input;
};

} // namespace

std::unique_ptr<Decoder> make_stored_decoder(InputBuffer& input) { return std::make_unique<StoredDecoder>(input); }

} // namespace velmora::zip
