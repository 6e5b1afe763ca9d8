/*
 * Generates test input from integer arithmetic and a standard random engine alone, so the same
 * size and seed give the same bytes on every platform.
 */
#include "helpers/test_data.h"

#include <cstdint>
#include <iterator>
#include <random>

namespace velmora::test {

std::string test_bytes(size_t size, unsigned seed)
{
    std::string out(size, '\0');
    // The state must not start at zero, where the shifts would keep it.
    uint32_t x = 2463534242u ^ seed;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = char(x & 0xFF);
    }
    return out;
}

std::string sample_content(size_t size, unsigned seed)
{
    static const char* words[] = {"portable ", "package ", "velmora ", "archive ", "entry ", "window ", "\n", "liros ",
        "0123 ", "deflate ", "stream ", "{\"id\": ", "}, "};
    std::mt19937 random(seed);
    std::string out;
    // The last round overshoots by at most 9 bytes.
    out.reserve(size + 16);
    while (out.size() < size) {
        out += words[random() % std::size(words)];
        if (random() % 7 == 0)
            out += static_cast<char>(random() & 0xFF);
    }
    out.resize(size);
    return out;
}

} // namespace velmora::test
