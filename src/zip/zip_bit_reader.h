#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "zip/zip_decoder.h"

namespace velmora::zip {

// Deflate packs its codes from the least significant bit of each byte up, bzip2 from the most
// significant bit down.
enum class BitOrder { lsb_first, msb_first };

// The bits read ahead and not consumed yet: `count` of them, the next one at the low end of `bits`
// (lsb_first) or at its top (msb_first). A plain value, so that a decoder's hot loop can copy it
// into a local that lives in registers and put it back afterwards.
template<BitOrder order> struct BitWindow {
    uint64_t bits = 0;
    unsigned count = 0;

    // With at least eight bytes at `in`: tops the window up to 56 bits or more and moves `in` past
    // the whole bytes taken. The bytes beyond those are loaded again, with the same bits, later.
    void load(const uint8_t*& in)
    {
        if constexpr (order == BitOrder::lsb_first)
            bits |= load_le64(in) << count;
        else
            bits |= load_be64(in) >> count;
        in += (63 - count) >> 3;
        count |= 56;
    }

    // One more byte; the window holds at most 56 bits before.
    void push(uint8_t byte)
    {
        if constexpr (order == BitOrder::lsb_first)
            bits |= uint64_t{byte} << count;
        else
            bits |= uint64_t{byte} << (56 - count);
        count += 8;
    }

    // The next `n` bits as a number, the first bit of the stream as its least significant
    // (lsb_first) or most significant (msb_first). `n` is 0 to 32 for lsb_first, 1 to 32 for
    // msb_first.
    uint32_t peek(unsigned n) const
    {
        if constexpr (order == BitOrder::lsb_first)
            return static_cast<uint32_t>(bits & ((uint64_t{1} << n) - 1));
        else
            return static_cast<uint32_t>(bits >> (64 - n));
    }

    void drop(unsigned n)
    {
        if constexpr (order == BitOrder::lsb_first)
            bits >>= n;
        else
            bits <<= n;
        count -= n;
    }

    uint32_t take(unsigned n)
    {
        uint32_t value = peek(n);
        drop(n);
        return value;
    }

private:
    // Written out byte by byte where the machine's order differs: compilers turn that into one
    // load and a byte swap.
    static uint64_t load_le64(const uint8_t* p)
    {
        if constexpr (std::endian::native == std::endian::little) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            return word;
        } else {
            return uint64_t{p[0]} | (uint64_t{p[1]} << 8) | (uint64_t{p[2]} << 16) | (uint64_t{p[3]} << 24)
                | (uint64_t{p[4]} << 32) | (uint64_t{p[5]} << 40) | (uint64_t{p[6]} << 48) | (uint64_t{p[7]} << 56);
        }
    }

    static uint64_t load_be64(const uint8_t* p)
    {
        return (uint64_t{p[0]} << 56) | (uint64_t{p[1]} << 48) | (uint64_t{p[2]} << 40) | (uint64_t{p[3]} << 32)
            | (uint64_t{p[4]} << 24) | (uint64_t{p[5]} << 16) | (uint64_t{p[6]} << 8) | uint64_t{p[7]};
    }
};

// The bit stream of one decoder over its InputBuffer.
template<BitOrder order> class BitReader {
public:
    explicit BitReader(InputBuffer& input) : m_input(input) { }

    // Keeps at least 56 bits in the window. Past the end of the data zero bytes are supplied, which
    // a valid stream never consumes; more than eight of them mean it was cut short. False when the
    // input fails or is cut short, with failure() saying which.
    bool refill()
    {
        const uint8_t* p = m_input.pos();
        if (m_input.end() - p >= 8) {
            m_window.load(p);
            m_input.set_pos(p);
            return true;
        }
        return refill_slowly();
    }

    // A byte at a time, near the end of an input block or of the data.
    bool refill_slowly()
    {
        while (m_window.count <= 56) {
            if (m_input.pos() == m_input.end()) {
                auto more = m_input.refill();
                if (!more) {
                    m_failure = more.error();
                    return false;
                }
                if (!*more) {
                    if (++m_overrun > 8) {
                        m_failure = Error{reader_text::truncated_data};
                        return false;
                    }
                    m_window.count += 8;
                    continue;
                }
            }
            m_window.push(*m_input.pos());
            m_input.set_pos(m_input.pos() + 1);
        }
        return true;
    }

    // Makes sure `n` (at most 56) bits are in the window.
    bool need(unsigned n) { return m_window.count >= n || refill(); }

    uint32_t peek(unsigned n) const { return m_window.peek(n); }
    void drop(unsigned n) { m_window.drop(n); }
    uint32_t take(unsigned n) { return m_window.take(n); }
    // Drops the bits up to the next byte boundary of the stream.
    void align_to_byte() { m_window.drop(m_window.count % 8); }
    // With the window empty, forgets what was loaded beyond it: the caller reads the input
    // directly from here, and those bytes would come back at other positions.
    void clear_read_ahead()
    {
        if (m_window.count == 0)
            m_window.bits = 0;
    }

    unsigned count() const { return m_window.count; }
    // The zero bits supplied past the end of the data.
    unsigned overrun_bits() const { return m_overrun * 8; }
    // Whether bits past the end of the data have been taken.
    bool overran() const { return overrun_bits() > m_window.count; }
    const Error& failure() const { return m_failure; }

    BitWindow<order>& window() { return m_window; }

private:
    InputBuffer& m_input;
    BitWindow<order> m_window;
    unsigned m_overrun = 0;
    Error m_failure;
};

} // namespace velmora::zip
