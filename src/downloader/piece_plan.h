#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace velmora {

// Bytes [begin, end) of a file.
struct ByteRange {
    uint64_t begin = 0;
    uint64_t end = 0;
    bool operator==(const ByteRange&) const = default;
};

// Which bytes of a segmented download are in the file, which are being fetched by a connection,
// and which are left. The file is cut into pieces that together cover it; each piece fills from
// its start. Not thread-safe: the download holds its lock around every call.
class PiecePlan {
public:
    struct Piece {
        uint64_t begin = 0;
        uint64_t written = 0; // the piece's bytes [begin, written) are in the file
        uint64_t claimed = 0; // [written, claimed) are on their way there
        uint64_t end = 0;
        bool active = false; // a connection is fetching it
        uint64_t left() const { return end - claimed; }
    };

    // `done` are ranges already in the file (a resumed download); they are clipped to the size.
    explicit PiecePlan(uint64_t size, const std::vector<ByteRange>& done = {});

    uint64_t size() const { return m_size; }
    uint64_t written() const { return m_written; }
    // The first byte not yet in the file: everything before it can be hashed.
    uint64_t contiguous() const { return m_contiguous; }
    bool complete() const { return m_written == m_size; }
    size_t active_count() const;

    // A piece for a free connection, now active: the first `chunk` bytes left idle, in file order
    // (a rest smaller than `least` goes with them), so the file's front grows about as fast as all
    // connections together fetch; once nothing is idle, the back half of the active piece with the
    // most left, when both halves keep at least `least` bytes and `take_over` allows it. Nothing
    // when all is in hand.
    std::optional<size_t> take(uint64_t least, uint64_t chunk, bool take_over = true);
    // The next bytes of `piece` its connection may write, from the piece's `claimed`: at most
    // `wanted`, never past the piece's end (which another connection may have taken over).
    uint64_t claim(size_t piece, uint64_t wanted);
    // The next `bytes` claimed of `piece` are in the file; a piece's writes finish in order.
    void wrote(size_t piece, uint64_t bytes);
    // Its connection let go of the piece; what is left of it is idle again.
    void release(size_t piece);

    const Piece& piece(size_t index) const { return m_pieces[index]; }
    // The ranges in the file, merged, in order.
    std::vector<ByteRange> done_ranges() const;

private:
    size_t add(uint64_t begin, uint64_t end, uint64_t written);
    void advance_contiguous();

    uint64_t m_size = 0;
    uint64_t m_written = 0;
    uint64_t m_contiguous = 0;
    std::vector<Piece> m_pieces;
    std::map<uint64_t, size_t> m_by_begin; // piece index by its first byte
};

} // namespace velmora
