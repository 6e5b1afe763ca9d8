#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "zip/zip_bit_reader.h"
#include "zip/zip_decoder.h"

namespace velmora::zip {

namespace {

// Methods 8 and 9: deflate, and "enhanced deflate" (Deflate64) with a 64 KiB window, length
// code 285 carrying 16 extra bits (lengths 3 to 65538) and distance codes 30 and 31 (up to 65536
// back). Deflate is decoded here too rather than through libzip: with long runs of input and a
// table-driven loop it decodes about a quarter faster than libzip's zlib path.
//
// Decoding runs into one linear buffer that keeps the last 64 KiB as history in front of the
// bytes not yet handed out; once everything is handed out the history slides to the front. Input
// is pulled synchronously, so the decoder stops only between symbols when its output is full.

constexpr size_t window_size = 64 * 1024;
constexpr size_t chunk_size = 256 * 1024;
constexpr size_t max_match = 65538;
// Matches are copied up to sixteen bytes at a time and may write a little past their end.
constexpr size_t copy_slack = 32;
constexpr size_t buffer_size = window_size + chunk_size + max_match + copy_slack;

constexpr uint16_t length_base[29]
    = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr uint8_t length_extra[29]
    = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
constexpr uint16_t distance_base[32] = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769,
    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr uint8_t distance_extra[32]
    = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
constexpr uint8_t code_length_order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// A table entry: bits 0-4 the bits to drop, 5-9 the extra bits (or the sub-table's index bits),
// 10-12 the kind, 16-31 the value (literal, base, or sub-table offset).
enum Kind : uint32_t {
    invalid = 0,
    literal = 1,
    match = 2,
    end_of_block = 3,
    subtable = 4,
};

constexpr uint32_t entry(uint32_t kind, uint32_t bits, uint32_t extra, uint32_t value)
{
    return bits | (extra << 5) | (kind << 10) | (value << 16);
}
constexpr uint32_t entry_bits(uint32_t e) { return e & 31; }
constexpr uint32_t entry_extra(uint32_t e) { return (e >> 5) & 31; }
constexpr uint32_t entry_kind(uint32_t e) { return (e >> 10) & 7; }
constexpr uint32_t entry_value(uint32_t e) { return e >> 16; }

constexpr unsigned litlen_root = 10;
constexpr unsigned distance_root = 8;
constexpr unsigned codelen_root = 7;
// Each sub-table spans at most 2^(15 - root) entries, and there is at most one per long code.
constexpr size_t litlen_table_size = (1u << litlen_root) + 288 * (1u << (15 - litlen_root));
constexpr size_t distance_table_size = (1u << distance_root) + 32 * (1u << (15 - distance_root));

uint32_t reverse_bits(uint32_t code, unsigned length)
{
    uint32_t out = 0;
    for (unsigned i = 0; i < length; ++i) {
        out = (out << 1) | (code & 1);
        code >>= 1;
    }
    return out;
}

// Builds a two-level lookup table of a canonical Huffman code. `symbol_entry(symbol, bits)` gives
// the entry of a symbol whose code (or rest of code) is `bits` long. Over-subscribed and incomplete
// codes are refused, as zlib refuses them, except a code without symbols and, where `one_code_ok`
// (literal/length and distance codes), a single code of one bit; their unused slots stay invalid
// and fail when they are hit.
template<typename SymbolEntry>
bool build_table(std::span<const uint8_t> lengths, unsigned root, std::span<uint32_t> table, SymbolEntry symbol_entry,
    bool one_code_ok = true)
{
    uint16_t count[16] = {};
    for (uint8_t length : lengths)
        ++count[length];
    count[0] = 0;
    int left = 1;
    unsigned longest_code = 0;
    for (unsigned length = 1; length <= 15; ++length) {
        left = left * 2 - count[length];
        if (left < 0)
            return false;
        if (count[length] != 0)
            longest_code = length;
    }
    if (left > 0 && longest_code != 0 && !(one_code_ok && longest_code == 1))
        return false;
    uint32_t next_code[16] = {};
    uint32_t code = 0;
    for (unsigned length = 1; length <= 15; ++length) {
        code = (code + count[length - 1]) << 1;
        next_code[length] = code;
    }

    size_t root_size = size_t{1} << root;
    std::fill(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(root_size), entry(invalid, 1, 0, 0));

    // The longest code behind each root slot decides the size of that slot's sub-table.
    std::vector<uint8_t> longest(root_size, 0);
    std::vector<uint32_t> reversed(lengths.size(), 0);
    for (size_t symbol = 0; symbol < lengths.size(); ++symbol) {
        unsigned length = lengths[symbol];
        if (length == 0)
            continue;
        reversed[symbol] = reverse_bits(next_code[length]++, length);
        if (length > root) {
            auto& slot = longest[reversed[symbol] & (root_size - 1)];
            slot = std::max<uint8_t>(slot, static_cast<uint8_t>(length));
        }
    }

    size_t used = root_size;
    for (size_t slot = 0; slot < root_size; ++slot) {
        if (longest[slot] == 0)
            continue;
        unsigned sub_bits = longest[slot] - root;
        size_t sub_size = size_t{1} << sub_bits;
        if (used + sub_size > table.size())
            return false;
        std::fill(table.begin() + static_cast<std::ptrdiff_t>(used),
            table.begin() + static_cast<std::ptrdiff_t>(used + sub_size), entry(invalid, 1, 0, 0));
        table[slot] = entry(subtable, root, sub_bits, static_cast<uint32_t>(used));
        used += sub_size;
    }

    for (size_t symbol = 0; symbol < lengths.size(); ++symbol) {
        unsigned length = lengths[symbol];
        if (length == 0)
            continue;
        uint32_t rev = reversed[symbol];
        if (length <= root) {
            uint32_t e = symbol_entry(symbol, length);
            for (size_t i = rev; i < root_size; i += size_t{1} << length)
                table[i] = e;
        } else {
            uint32_t pointer = table[rev & (root_size - 1)];
            size_t base = entry_value(pointer);
            size_t sub_size = size_t{1} << entry_extra(pointer);
            unsigned rest = length - root;
            uint32_t e = symbol_entry(symbol, rest);
            for (size_t i = rev >> root; i < sub_size; i += size_t{1} << rest)
                table[base + i] = e;
        }
    }
    return true;
}

enum class Variant { deflate, deflate64 };

template<Variant variant> uint32_t litlen_entry(size_t symbol, unsigned bits)
{
    if (symbol < 256)
        return entry(literal, bits, 0, static_cast<uint32_t>(symbol));
    if (symbol == 256)
        return entry(end_of_block, bits, 0, 0);
    if (symbol == 285 && variant == Variant::deflate)
        return entry(match, bits, 0, 258);
    if (symbol <= 285)
        return entry(match, bits, length_extra[symbol - 257], length_base[symbol - 257]);
    return entry(invalid, bits, 0, 0);
}

template<Variant variant> uint32_t distance_entry(size_t symbol, unsigned bits)
{
    if (symbol >= 30 && variant == Variant::deflate)
        return entry(invalid, bits, 0, 0);
    return entry(match, bits, distance_extra[symbol], distance_base[symbol]);
}

uint32_t codelen_entry(size_t symbol, unsigned bits) { return entry(literal, bits, 0, static_cast<uint32_t>(symbol)); }

// The entry of the next code in `table`, its bits dropped from the window.
uint32_t lookup(BitWindow<BitOrder::lsb_first>& bits, const uint32_t* table, unsigned root)
{
    uint32_t e = table[bits.peek(root)];
    if (entry_kind(e) == subtable) {
        bits.drop(root);
        e = table[entry_value(e) + bits.peek(entry_extra(e))];
    }
    bits.drop(entry_bits(e));
    return e;
}

template<Variant variant> class InflateDecoder final : public Decoder {
public:
    explicit InflateDecoder(InputBuffer& input)
        : m_input(input), m_bits(input), m_buffer(std::make_unique_for_overwrite<uint8_t[]>(buffer_size)),
          m_litlen(litlen_table_size), m_distance(distance_table_size)
    {
    }

    Result<size_t> read(std::span<uint8_t> out) override
    {
        while (m_read == m_write) {
            if (m_state == State::done)
                return 0;
            if (m_write >= window_size + chunk_size) {
                std::memmove(m_buffer.get(), m_buffer.get() + m_write - window_size, window_size);
                m_read = m_write = window_size;
            }
            TRY(decode(window_size + chunk_size));
        }
        size_t count = std::min(out.size(), m_write - m_read);
        std::memcpy(out.data(), m_buffer.get() + m_read, count);
        m_read += count;
        return count;
    }

private:
    enum class State { header, stored, huffman, done };

    bool refill() { return m_bits.refill(); }
    uint32_t take(unsigned count) { return m_bits.take(count); }

    tl::unexpected<Error> failure() { return tl::unexpected<Error>(m_bits.failure()); }
    tl::unexpected<Error> corrupt() { return fail(reader_text::corrupt_data); }

    Result<void> decode(size_t limit)
    {
        while (m_write < limit && m_state != State::done) {
            switch (m_state) {
            case State::header:
                TRY(read_block_header());
                break;
            case State::stored:
                TRY(copy_stored(limit));
                break;
            case State::huffman:
                TRY(decode_huffman(limit));
                break;
            case State::done:
                break;
            }
        }
        if (m_state == State::done && m_bits.overran())
            return fail(reader_text::truncated_data);
        return {};
    }

    void finish_block() { m_state = m_final ? State::done : State::header; }

    Result<void> read_block_header()
    {
        if (!refill())
            return failure();
        m_final = take(1) != 0;
        switch (take(2)) {
        case 0: {
            m_bits.align_to_byte();
            uint32_t length = take(16);
            uint32_t inverse = take(16);
            if ((length ^ 0xFFFF) != inverse)
                return corrupt();
            m_stored_left = length;
            m_state = State::stored;
            if (length == 0)
                finish_block();
            return {};
        }
        case 1:
            build_fixed_tables();
            m_state = State::huffman;
            return {};
        case 2:
            TRY(read_dynamic_tables());
            m_state = State::huffman;
            return {};
        default:
            return corrupt();
        }
    }

    void build_fixed_tables()
    {
        std::array<uint8_t, 288> litlen;
        std::fill(litlen.begin(), litlen.begin() + 144, 8);
        std::fill(litlen.begin() + 144, litlen.begin() + 256, 9);
        std::fill(litlen.begin() + 256, litlen.begin() + 280, 7);
        std::fill(litlen.begin() + 280, litlen.end(), 8);
        std::array<uint8_t, 32> distance;
        distance.fill(5);
        build_table(litlen, litlen_root, m_litlen, litlen_entry<variant>);
        build_table(distance, distance_root, m_distance, distance_entry<variant>);
    }

    Result<void> read_dynamic_tables()
    {
        if (!refill())
            return failure();
        unsigned litlen_count = take(5) + 257;
        unsigned distance_count = take(5) + 1;
        unsigned codelen_count = take(4) + 4;
        // Length codes 286 and 287 never occur, nor (but in Deflate64) distance codes 30 and 31:
        // a table that counts them is refused, as zlib refuses it.
        if (litlen_count > 286 || (variant == Variant::deflate && distance_count > 30))
            return fail(reader_text::corrupt_data);

        std::array<uint8_t, 19> codelen_lengths{};
        for (unsigned i = 0; i < codelen_count; ++i) {
            if (!refill())
                return failure();
            codelen_lengths[code_length_order[i]] = static_cast<uint8_t>(take(3));
        }
        std::array<uint32_t, 1u << codelen_root> codelen_table;
        if (!build_table(codelen_lengths, codelen_root, codelen_table, codelen_entry, false))
            return corrupt();

        std::array<uint8_t, 288 + 32> lengths{};
        unsigned total = litlen_count + distance_count;
        unsigned filled = 0;
        while (filled < total) {
            if (!refill())
                return failure();
            uint32_t e = codelen_table[m_bits.peek(codelen_root)];
            if (entry_kind(e) != literal)
                return corrupt();
            take(entry_bits(e));
            uint32_t symbol = entry_value(e);
            unsigned repeat = 0;
            uint8_t value = 0;
            if (symbol < 16) {
                lengths[filled++] = static_cast<uint8_t>(symbol);
                continue;
            }
            if (symbol == 16) {
                if (filled == 0)
                    return corrupt();
                value = lengths[filled - 1];
                repeat = 3 + take(2);
            } else if (symbol == 17) {
                repeat = 3 + take(3);
            } else {
                repeat = 11 + take(7);
            }
            if (filled + repeat > total)
                return corrupt();
            std::fill_n(lengths.begin() + filled, repeat, value);
            filled += repeat;
        }
        if (lengths[256] == 0)
            return corrupt();
        auto all = std::span<const uint8_t>(lengths);
        if (!build_table(all.first(litlen_count), litlen_root, m_litlen, litlen_entry<variant>)
            || !build_table(
                all.subspan(litlen_count, distance_count), distance_root, m_distance, distance_entry<variant>))
            return corrupt();
        return {};
    }

    Result<void> copy_stored(size_t limit)
    {
        // Whole bytes still in the bit buffer come first.
        while (m_stored_left > 0 && m_bits.count() >= 8 && m_write < limit) {
            if (m_bits.overrun_bits() >= m_bits.count())
                return fail(reader_text::truncated_data);
            m_buffer[m_write++] = static_cast<uint8_t>(take(8));
            --m_stored_left;
        }
        m_bits.clear_read_ahead();
        while (m_stored_left > 0 && m_write < limit) {
            auto bytes = TRY(m_input.available());
            if (bytes.empty())
                return fail(reader_text::truncated_data);
            size_t count = std::min({bytes.size(), m_stored_left, limit - m_write});
            std::memcpy(m_buffer.get() + m_write, bytes.data(), count);
            m_input.consume(count);
            m_write += count;
            m_stored_left -= count;
        }
        if (m_stored_left == 0)
            finish_block();
        return {};
    }

    Result<void> decode_huffman(size_t limit)
    {
        while (m_write < limit) {
            if (m_input.end() - m_input.pos() >= fast_input_margin) {
                switch (decode_fast(limit)) {
                case Outcome::more:
                    continue;
                case Outcome::end_of_block:
                    finish_block();
                    return {};
                case Outcome::corrupt:
                    return corrupt();
                }
            }
            TRY(decode_careful(limit));
            if (m_state != State::huffman)
                return {};
        }
        return {};
    }

    enum class Outcome { more, end_of_block, corrupt };

    // The hot loop, while the input block holds enough bytes that every refill can load eight at
    // once. The bit window and positions live in locals: stores through the output pointer could
    // alias the members and would force reloads after every byte.
    static constexpr ptrdiff_t fast_input_margin = 16;

    Outcome decode_fast(size_t limit)
    {
        uint8_t* const start = m_buffer.get();
        uint8_t* out = start + m_write;
        uint8_t* const stop = start + limit;
        const uint8_t* in = m_input.pos();
        const uint8_t* const in_end = m_input.end();
        const uint32_t* const litlen = m_litlen.data();
        const uint32_t* const distances = m_distance.data();
        BitWindow<BitOrder::lsb_first> bits = m_bits.window();
        Outcome outcome = Outcome::more;

        // Each pass refills at most twice, advancing at most 14 bytes.
        while (out < stop && in_end - in >= fast_input_margin) {
            bits.load(in);
            uint32_t e = lookup(bits, litlen, litlen_root);
            uint32_t kind = entry_kind(e);
            if (kind == literal) {
                *out++ = static_cast<uint8_t>(entry_value(e));
                // Two more literals fit in the bits left after the first (57 - 3 * 15 >= 0).
                uint32_t next = litlen[bits.peek(litlen_root)];
                if (entry_kind(next) != literal)
                    continue;
                bits.drop(entry_bits(next));
                *out++ = static_cast<uint8_t>(entry_value(next));
                next = litlen[bits.peek(litlen_root)];
                if (entry_kind(next) != literal)
                    continue;
                bits.drop(entry_bits(next));
                *out++ = static_cast<uint8_t>(entry_value(next));
                continue;
            }
            if (kind != match) {
                outcome = kind == end_of_block ? Outcome::end_of_block : Outcome::corrupt;
                break;
            }
            size_t length = entry_value(e) + bits.take(entry_extra(e));
            // The length's extra bits (up to 16) may have used up the room for the distance.
            if (bits.count < 29)
                bits.load(in);
            uint32_t d = lookup(bits, distances, distance_root);
            if (entry_kind(d) != match) {
                outcome = Outcome::corrupt;
                break;
            }
            size_t distance = entry_value(d) + bits.take(entry_extra(d));
            if (distance > static_cast<size_t>(out - start)) {
                outcome = Outcome::corrupt;
                break;
            }
            const uint8_t* from = out - distance;
            uint8_t* const end = out + length;
            if (distance >= 16) {
                do {
                    std::memcpy(out, from, 16);
                    out += 16;
                    from += 16;
                } while (out < end);
            } else if (distance >= 8) {
                do {
                    std::memcpy(out, from, 8);
                    out += 8;
                    from += 8;
                } while (out < end);
            } else {
                while (out < end)
                    *out++ = *from++;
            }
            out = end;
        }

        m_bits.window() = bits;
        m_input.set_pos(in);
        m_write = static_cast<size_t>(out - start);
        return outcome;
    }

    // One symbol at a time near the end of an input block, where refills may need the next block
    // or run past the end of the data.
    Result<void> decode_careful(size_t limit)
    {
        uint8_t* const start = m_buffer.get();
        uint8_t* out = start + m_write;
        auto done = [&] { m_write = static_cast<size_t>(out - start); };
        if (!refill()) {
            done();
            return failure();
        }
        uint32_t e = lookup(m_bits.window(), m_litlen.data(), litlen_root);
        uint32_t kind = entry_kind(e);
        if (kind == literal) {
            *out++ = static_cast<uint8_t>(entry_value(e));
            done();
            return {};
        }
        if (kind != match) {
            done();
            if (kind == end_of_block) {
                finish_block();
                return {};
            }
            return corrupt();
        }
        size_t length = entry_value(e) + take(entry_extra(e));
        if (m_bits.count() < 29 && !refill()) {
            done();
            return failure();
        }
        uint32_t d = lookup(m_bits.window(), m_distance.data(), distance_root);
        if (entry_kind(d) != match) {
            done();
            return corrupt();
        }
        size_t distance = entry_value(d) + take(entry_extra(d));
        if (distance > static_cast<size_t>(out - start)) {
            done();
            return corrupt();
        }
        const uint8_t* from = out - distance;
        for (size_t i = 0; i < length; ++i)
            *out++ = *from++;
        (void)limit;
        done();
        return {};
    }

    InputBuffer& m_input;
    BitReader<BitOrder::lsb_first> m_bits;
    // Only what has been written is ever read (a match reaches no further back), so it is never
    // cleared.
    std::unique_ptr<uint8_t[]> m_buffer;
    std::vector<uint32_t> m_litlen;
    std::vector<uint32_t> m_distance;
    size_t m_read = 0;
    size_t m_write = 0;
    State m_state = State::header;
    bool m_final = false;
    size_t m_stored_left = 0;
};

} // namespace

uint64_t inflate_memory(std::span<const uint8_t>, uint64_t)
{
    return sizeof(InflateDecoder<Variant::deflate64>) + buffer_size
        + (litlen_table_size + distance_table_size) * sizeof(uint32_t);
}

std::unique_ptr<Decoder> make_deflate_decoder(InputBuffer& input)
{
    return std::make_unique<InflateDecoder<Variant::deflate>>(input);
}

std::unique_ptr<Decoder> make_deflate64_decoder(InputBuffer& input)
{
    return std::make_unique<InflateDecoder<Variant::deflate64>>(input);
}

} // namespace velmora::zip
