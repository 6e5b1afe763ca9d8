#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

#include "zip/zip_bit_reader.h"
#include "zip/zip_decoder.h"

namespace velmora::zip {

namespace {

// Method 12: one or more bzip2 streams. Each block is decoded whole: Huffman codes and the
// move-to-front stage give the Burrows-Wheeler transformed block, its inverse is built as one
// array of (byte | next position << 8), and walking that array through the final run-length
// stage streams the content out in whatever pieces the caller asks for.

constexpr uint64_t block_magic = 0x314159265359;
constexpr uint64_t end_magic = 0x177245385090;
constexpr uint32_t stream_magic = 0x425A6800; // "BZh" and the level digit
constexpr uint32_t block_unit = 100000;
constexpr unsigned min_groups = 2;
constexpr unsigned max_groups = 6;
constexpr size_t max_alphabet = 258;
// A 900k block needs at most 900k + 2 symbols, one selector per 50. Streams that declare more are
// read in full; the extra selectors can never be used.
constexpr size_t max_selectors = 18002;
constexpr size_t group_size = 50;
constexpr unsigned max_code_length = 20;
constexpr unsigned root_bits = 10;
// A run of RUNA/RUNB digits longer than this already says more than any block holds.
constexpr unsigned max_run_digits = 21;
// The first allocation of the block array; small entries never need more.
constexpr size_t initial_block_capacity = 16 * 1024;

// bzip2's CRC-32: the same polynomial as zlib's, taken most significant bit first. Eight tables
// let the content be checked eight bytes at a time after it is written out.
struct CrcTables {
    uint32_t table[8][256];
};

constexpr CrcTables make_crc_tables()
{
    CrcTables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        t.table[0][i] = crc;
    }
    for (int k = 1; k < 8; ++k)
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t prev = t.table[k - 1][i];
            t.table[k][i] = (prev << 8) ^ t.table[0][prev >> 24];
        }
    return t;
}

constexpr CrcTables crc_tables = make_crc_tables();

uint32_t load_be32(const uint8_t* p)
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

uint32_t crc_update(uint32_t crc, const uint8_t* p, size_t size)
{
    const auto& t = crc_tables.table;
    while (size >= 8) {
        uint32_t a = crc ^ load_be32(p);
        uint32_t b = load_be32(p + 4);
        crc = t[7][a >> 24] ^ t[6][(a >> 16) & 0xFF] ^ t[5][(a >> 8) & 0xFF] ^ t[4][a & 0xFF] ^ t[3][b >> 24]
            ^ t[2][(b >> 16) & 0xFF] ^ t[1][(b >> 8) & 0xFF] ^ t[0][b & 0xFF];
        p += 8;
        size -= 8;
    }
    while (size-- > 0)
        crc = (crc << 8) ^ t[0][(crc >> 24) ^ *p++];
    return crc;
}

// One canonical Huffman code. Codes up to root_bits long are found by one lookup of the next
// root_bits bits; longer ones by comparing the next 20 bits, left-justified, against the first
// code of each longer length.
struct HuffmanTable {
    // (symbol << 5) | length; 0 where the code is longer than root_bits or unused.
    std::array<uint16_t, 1u << root_bits> root;
    // Left-justified 20-bit values below limit[L] start with a code of length L or less.
    std::array<uint32_t, max_code_length + 1> limit;
    // perm[base[L] + (value >> (20 - L))] is the symbol of a code of length L.
    std::array<int32_t, max_code_length + 1> base;
    std::array<uint16_t, max_alphabet> perm;
    unsigned longest = 0;

    // Refuses over-subscribed codes; the gaps of an incomplete one fail when they are hit.
    bool build(std::span<const uint8_t> lengths)
    {
        std::array<uint32_t, max_code_length + 1> count{};
        for (uint8_t length : lengths)
            ++count[length];
        uint32_t space = 0;
        for (unsigned length = 1; length <= max_code_length; ++length)
            space += count[length] << (max_code_length - length);
        if (space > (1u << max_code_length))
            return false;

        std::array<uint32_t, max_code_length + 2> offset{};
        for (unsigned length = 1; length <= max_code_length; ++length)
            offset[length + 1] = offset[length] + count[length];
        std::array<uint32_t, max_code_length + 2> next = offset;
        for (size_t symbol = 0; symbol < lengths.size(); ++symbol)
            perm[next[lengths[symbol]]++] = static_cast<uint16_t>(symbol);

        root.fill(0);
        longest = 0;
        uint32_t code = 0;
        for (unsigned length = 1; length <= max_code_length; ++length) {
            uint32_t first = code;
            if (count[length] > 0)
                longest = length;
            code += count[length];
            limit[length] = code << (max_code_length - length);
            base[length] = static_cast<int32_t>(offset[length]) - static_cast<int32_t>(first);
            if (length <= root_bits) {
                unsigned spread = root_bits - length;
                for (uint32_t c = first; c < code; ++c) {
                    auto entry = static_cast<uint16_t>((perm[offset[length] + c - first] << 5) | length);
                    std::fill_n(root.begin() + (c << spread), size_t{1} << spread, entry);
                }
            }
            code <<= 1;
        }
        return true;
    }

    // The symbol and length of a code longer than root_bits; length 0 if no code matches.
    std::pair<uint32_t, unsigned> find_long(uint32_t value20) const
    {
        for (unsigned length = root_bits + 1; length <= longest; ++length)
            if (value20 < limit[length])
                return {
                    perm[static_cast<size_t>(base[length] + static_cast<int32_t>(value20 >> (20 - length)))], length};
        return {0, 0};
    }
};

uint64_t load64(const uint8_t* p)
{
    uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

void store64(uint8_t* p, uint64_t word) { std::memcpy(p, &word, 8); }

// Moves list[position] to the front and returns it. Nearly all positions are small: those are
// shifted inside one or two 64-bit words without a loop whose length the branch predictor would
// have to guess.
uint8_t move_to_front(uint8_t* list, uint32_t position)
{
    if constexpr (std::endian::native == std::endian::little) {
        if (position < 8) {
            uint64_t word = load64(list);
            auto byte = static_cast<uint8_t>(word >> (8 * position));
            uint64_t keep = ~uint64_t{0} << (8 * position) << 8;
            store64(list, (word & keep) | ((word << 8) & ~keep) | byte);
            return byte;
        }
        if (position < 16) {
            uint64_t low = load64(list);
            uint64_t high = load64(list + 8);
            auto byte = static_cast<uint8_t>(high >> (8 * (position - 8)));
            uint64_t keep = ~uint64_t{0} << (8 * (position - 8)) << 8;
            store64(list + 8, (high & keep) | (((high << 8) | (low >> 56)) & ~keep));
            store64(list, (low << 8) | byte);
            return byte;
        }
    }
    uint8_t byte = list[position];
    std::memmove(list + 1, list, position);
    list[0] = byte;
    return byte;
}

class Bzip2Decoder final : public Decoder {
public:
    explicit Bzip2Decoder(InputBuffer& input) : m_input(input), m_bits(input) { }

    Result<size_t> read(std::span<uint8_t> out) override
    {
        size_t done = 0;
        while (done < out.size()) {
            switch (m_state) {
            case State::stream_header:
                TRY(read_stream_header());
                break;
            case State::block_header:
                TRY(read_block());
                break;
            case State::output: {
                size_t count = emit(out.data() + done, out.size() - done);
                m_block_crc = crc_update(m_block_crc, out.data() + done, count);
                done += count;
                if (m_left == 0 && m_repeat == 0) {
                    if (~m_block_crc != m_expected_block_crc)
                        return fail(reader_text::crc_error);
                    m_stream_crc = ((m_stream_crc << 1) | (m_stream_crc >> 31)) ^ ~m_block_crc;
                    m_state = State::block_header;
                }
                break;
            }
            case State::done:
                return done;
            }
        }
        return done;
    }

private:
    enum class State { stream_header, block_header, output, done };

    bool need(unsigned count) { return m_bits.need(count); }
    uint32_t take(unsigned count) { return m_bits.take(count); }
    bool overran() const { return m_bits.overran(); }

    tl::unexpected<Error> failure() { return tl::unexpected<Error>(m_bits.failure()); }
    // Invalid data that came from past the end was cut short rather than damaged.
    tl::unexpected<Error> bad() { return fail(overran() ? reader_text::truncated_data : reader_text::corrupt_data); }

    Result<void> read_stream_header()
    {
        if (!need(32))
            return failure();
        uint32_t magic = take(32);
        if (overran())
            return fail(reader_text::truncated_data);
        uint32_t level = magic & 0xFF;
        if ((magic & 0xFFFFFF00u) != stream_magic || level < '1' || level > '9')
            return fail(reader_text::corrupt_data);
        m_block_limit = (level - '0') * block_unit;
        m_stream_crc = 0;
        m_state = State::block_header;
        return {};
    }

    Result<void> read_block()
    {
        if (!need(48))
            return failure();
        uint64_t magic = uint64_t{take(24)} << 24;
        magic |= take(24);
        if (magic == end_magic)
            return finish_stream();
        if (magic != block_magic)
            return bad();
        if (!need(32))
            return failure();
        m_expected_block_crc = take(32);
        if (!need(25))
            return failure();
        if (take(1) != 0) // the randomised blocks of very old encoders
            return fail(reader_text::method_not_supported);
        uint32_t orig_ptr = take(24);

        // The bytes in use: sixteen ranges of sixteen.
        if (!need(16))
            return failure();
        uint32_t ranges = take(16);
        std::array<uint8_t, 256> used{};
        unsigned in_use = 0;
        for (unsigned range = 0; range < 16; ++range) {
            if (!(ranges & (0x8000u >> range)))
                continue;
            if (!need(16))
                return failure();
            uint32_t bytes = take(16);
            for (unsigned i = 0; i < 16; ++i)
                if (bytes & (0x8000u >> i))
                    used[in_use++] = static_cast<uint8_t>(range * 16 + i);
        }
        if (in_use == 0)
            return bad();
        unsigned alphabet = in_use + 2;

        if (!need(18))
            return failure();
        unsigned groups = take(3);
        size_t selectors = take(15);
        if (groups < min_groups || groups > max_groups || selectors == 0)
            return bad();
        // Selectors are unary numbers through a move-to-front list of the tables.
        std::array<uint8_t, max_groups> order{0, 1, 2, 3, 4, 5};
        for (size_t i = 0; i < selectors; ++i) {
            if (!need(max_groups))
                return failure();
            unsigned j = 0;
            while (take(1)) {
                if (++j >= groups)
                    return bad();
            }
            uint8_t table = order[j];
            for (; j > 0; --j)
                order[j] = order[j - 1];
            order[0] = table;
            if (i < max_selectors)
                m_selectors[i] = table;
        }
        m_selector_count = std::min(selectors, max_selectors);

        // Code lengths: a start, then per symbol steps of +1 or -1 ended by a zero bit.
        for (unsigned t = 0; t < groups; ++t) {
            std::array<uint8_t, max_alphabet> lengths{};
            if (!need(5))
                return failure();
            unsigned length = take(5);
            for (unsigned symbol = 0; symbol < alphabet; ++symbol) {
                for (;;) {
                    if (length < 1 || length > max_code_length)
                        return bad();
                    if (!need(2))
                        return failure();
                    if (!take(1))
                        break;
                    length = take(1) ? length - 1 : length + 1;
                }
                lengths[symbol] = static_cast<uint8_t>(length);
            }
            if (!m_tables[t].build(std::span<const uint8_t>(lengths).first(alphabet)))
                return bad();
        }

        TRY(decode_symbols(used, in_use, alphabet));
        if (overran())
            return fail(reader_text::truncated_data);
        if (orig_ptr >= m_block_size)
            return fail(reader_text::corrupt_data);
        if (!invert_block(orig_ptr))
            return fail(reader_text::corrupt_data);
        return {};
    }

    // Makes room for `size` entries in the block array, which grows only as far as the block's
    // content: a small entry never touches the megabytes of a full block.
    bool reserve_block(size_t size)
    {
        if (size > m_block_limit)
            return false;
        if (size <= m_capacity)
            return true;
        size_t capacity = std::min<size_t>(std::max({size, m_capacity * 2, initial_block_capacity}), m_block_limit);
        auto grown = std::make_unique_for_overwrite<uint32_t[]>(capacity);
        if (m_block_size > 0)
            std::memcpy(grown.get(), m_tt.get(), m_block_size * sizeof(uint32_t));
        m_tt = std::move(grown);
        m_capacity = capacity;
        return true;
    }

    // Huffman symbols to the transformed block: RUNA/RUNB digits spell the length of a run of
    // the byte at the front of the move-to-front list, the other symbols are list positions.
    // The hot loop keeps the bit window and positions in locals.
    Result<void> decode_symbols(const std::array<uint8_t, 256>& used, unsigned in_use, unsigned alphabet)
    {
        std::array<uint8_t, 256> mtf{};
        std::memcpy(mtf.data(), used.data(), in_use);
        m_counts.fill(0);
        m_block_size = 0;
        const uint32_t end_of_block = alphabet - 1;

        BitWindow<BitOrder::msb_first> bits = m_bits.window();
        const uint8_t* in = m_input.pos();
        const uint8_t* in_end = m_input.end();
        uint32_t* tt = m_tt.get();
        size_t size = 0;
        size_t capacity = m_capacity;
        auto save = [&] {
            m_bits.window() = bits;
            m_input.set_pos(in);
            m_block_size = size;
        };
        auto refill_bits = [&] {
            if (in_end - in >= 8) {
                bits.load(in);
                return true;
            }
            save();
            bool ok = m_bits.refill_slowly();
            bits = m_bits.window();
            in = m_input.pos();
            in_end = m_input.end();
            return ok;
        };
        auto grow = [&](size_t needed) {
            save();
            bool ok = reserve_block(needed);
            tt = m_tt.get();
            capacity = m_capacity;
            return ok;
        };

        uint32_t run = 0;
        unsigned run_digits = 0;
        size_t group = 0;
        size_t group_left = 0;
        const HuffmanTable* table = nullptr;
        for (;;) {
            if (group_left == 0) {
                if (group >= m_selector_count) {
                    save();
                    return bad();
                }
                table = &m_tables[m_selectors[group++]];
                group_left = group_size;
            }
            --group_left;
            if (bits.count < max_code_length && !refill_bits()) {
                save();
                return failure();
            }
            uint32_t entry = table->root[bits.peek(root_bits)];
            uint32_t symbol = entry >> 5;
            unsigned length = entry & 31;
            if (length == 0) {
                auto [long_symbol, long_length] = table->find_long(bits.peek(max_code_length));
                if (long_length == 0) {
                    save();
                    return bad();
                }
                symbol = long_symbol;
                length = long_length;
            }
            bits.drop(length);

            if (symbol <= 1) {
                if (++run_digits > max_run_digits) {
                    save();
                    return bad();
                }
                run += (symbol + 1) << (run_digits - 1);
                continue;
            }
            if (run > 0) {
                if (size + run > capacity && !grow(size + run)) {
                    save();
                    return bad();
                }
                uint8_t byte = mtf[0];
                std::fill_n(tt + size, run, uint32_t{byte});
                m_counts[byte] += run;
                size += run;
                run = 0;
                run_digits = 0;
            }
            if (symbol == end_of_block)
                break;
            uint8_t byte = move_to_front(mtf.data(), symbol - 1);
            if (size >= capacity && !grow(size + 1)) {
                save();
                return bad();
            }
            tt[size++] = byte;
            ++m_counts[byte];
        }
        save();
        return {};
    }

    // Undoes the Burrows-Wheeler transform into m_text. Walking the links is one chain of
    // dependent loads that miss the cache on large blocks, so two chains run side by side: one
    // forwards from the start of the block, one backwards from its end through the inverse links.
    // Both give the text of one walk forwards only when the links lead back to the origin after as
    // many steps as the block has bytes; links that do not (damaged data) are refused here, where a
    // reader that walks forwards only would write other bytes and then fail the block's CRC.
    bool invert_block(uint32_t orig_ptr)
    {
        std::array<uint32_t, 256> next;
        uint32_t sum = 0;
        for (size_t i = 0; i < 256; ++i) {
            next[i] = sum;
            sum += m_counts[i];
        }
        if (m_walk_capacity < m_capacity) {
            m_back = std::make_unique_for_overwrite<uint32_t[]>(m_capacity);
            m_text = std::make_unique_for_overwrite<uint8_t[]>(m_capacity);
            m_walk_capacity = m_capacity;
        }
        uint32_t* const tt = m_tt.get();
        uint32_t* const back = m_back.get();
        uint8_t* const text = m_text.get();
        const auto size = static_cast<uint32_t>(m_block_size);
        for (uint32_t i = 0; i < size; ++i) {
            uint32_t byte = tt[i] & 0xFF;
            uint32_t j = next[byte]++;
            tt[j] |= i << 8;
            back[i] = byte | (j << 8);
        }
        uint32_t forward = tt[orig_ptr] >> 8;
        uint32_t backward = orig_ptr;
        const uint32_t half = size / 2;
        for (uint32_t k = 0; k < half; ++k) {
            uint32_t f = tt[forward];
            uint32_t b = back[backward];
            text[k] = static_cast<uint8_t>(f);
            text[size - 1 - k] = static_cast<uint8_t>(b);
            forward = f >> 8;
            backward = b >> 8;
        }
        // The walks meet: at one position for an odd size, else side by side.
        if (size % 2 == 0 ? forward != (tt[backward] >> 8) : forward != backward)
            return false;
        if (size % 2 != 0)
            text[half] = static_cast<uint8_t>(tt[forward]);
        m_position = 0;
        m_left = size;
        m_last = 256;
        m_run = 0;
        m_repeat = 0;
        m_block_crc = 0xFFFFFFFFu;
        m_state = State::output;
        return true;
    }

    // The block's content through the final run-length stage: after four equal bytes the next
    // one is a count of further copies.
    size_t emit(uint8_t* out, size_t room)
    {
        uint8_t* p = out;
        uint8_t* const end = out + room;
        const uint8_t* text = m_text.get() + m_position;
        uint32_t left = m_left;
        uint32_t last = m_last;
        uint32_t run = m_run;
        uint32_t repeat = m_repeat;
        while (p < end) {
            if (repeat > 0) {
                size_t n = std::min<size_t>(repeat, static_cast<size_t>(end - p));
                std::memset(p, static_cast<int>(last), n);
                p += n;
                repeat -= static_cast<uint32_t>(n);
                continue;
            }
            if (left == 0)
                break;
            uint32_t byte = *text++;
            --left;
            if (run == 4) {
                repeat = byte;
                run = 0;
                continue;
            }
            run = byte == last ? run + 1 : 1;
            last = byte;
            *p++ = static_cast<uint8_t>(byte);
        }
        m_position = static_cast<uint32_t>(text - m_text.get());
        m_left = left;
        m_last = last;
        m_run = run;
        m_repeat = repeat;
        return static_cast<size_t>(p - out);
    }

    // After the end-of-stream mark: the combined CRC, then either another stream or the end.
    // Bytes after the last stream that do not start one are not bzip2 data and are left alone.
    Result<void> finish_stream()
    {
        if (!need(32))
            return failure();
        uint32_t expected = take(32);
        if (overran())
            return fail(reader_text::truncated_data);
        if (expected != m_stream_crc)
            return fail(reader_text::crc_error);
        m_bits.align_to_byte();
        if (!need(32))
            return failure();
        uint32_t magic = m_bits.peek(32);
        uint32_t level = magic & 0xFF;
        bool another = m_bits.count() >= m_bits.overrun_bits() + 32 && (magic & 0xFFFFFF00u) == stream_magic
            && level >= '1' && level <= '9';
        m_state = another ? State::stream_header : State::done;
        return {};
    }

    InputBuffer& m_input;
    BitReader<BitOrder::msb_first> m_bits;
    State m_state = State::stream_header;

    size_t m_block_limit = 0;
    uint32_t m_stream_crc = 0;
    uint32_t m_expected_block_crc = 0;
    uint32_t m_block_crc = 0;

    std::array<HuffmanTable, max_groups> m_tables;
    std::array<uint8_t, max_selectors> m_selectors;
    size_t m_selector_count = 0;
    std::array<uint32_t, 256> m_counts;

    std::unique_ptr<uint32_t[]> m_tt;
    size_t m_capacity = 0;
    size_t m_block_size = 0;
    // The inverse links and the block's bytes in order, as large as the block array.
    std::unique_ptr<uint32_t[]> m_back;
    std::unique_ptr<uint8_t[]> m_text;
    size_t m_walk_capacity = 0;

    uint32_t m_position = 0;
    uint32_t m_left = 0;
    uint32_t m_last = 256;
    uint32_t m_run = 0;
    uint32_t m_repeat = 0;
};

} // namespace

std::unique_ptr<Decoder> make_bzip2_decoder(InputBuffer& input) { return std::make_unique<Bzip2Decoder>(input); }

// Three arrays as large as a block, which holds the content after its first run-length step (at
// most 5 bytes for 4): a small entry needs far less than the 900k of a full block.
uint64_t bzip2_memory(std::span<const uint8_t>, uint64_t size)
{
    uint64_t block = std::min<uint64_t>(9 * block_unit, size + size / 4 + 64 * 1024);
    return sizeof(Bzip2Decoder) + block * (2 * sizeof(uint32_t) + 1);
}

} // namespace velmora::zip
