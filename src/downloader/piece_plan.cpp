#include "downloader/piece_plan.h"

#include <algorithm>

#include "base/result.h"

namespace velmora {

// With size 100 and done ranges [10, 30) and [50, 60), the pieces are [0, 10) with nothing
// written, [10, 50) written to 30 and [50, 100) written to 60.
PiecePlan::PiecePlan(uint64_t size, const std::vector<ByteRange>& done) : m_size(size)
{
    std::vector<ByteRange> have;
    for (auto range : done) {
        range.end = std::min(range.end, size);
        if (range.begin < range.end)
            have.push_back(range);
    }
    std::sort(have.begin(), have.end(), [](auto& a, auto& b) { return a.begin < b.begin; });
    // Each range in the file starts a piece that is written up to the range's end; the bytes up to
    // the next range are that piece's to fetch.
    uint64_t at = 0;
    for (size_t i = 0; i < have.size(); ++i) {
        // Overlaps are cut off at the end of the piece before, so no byte is counted twice in
        // m_written.
        uint64_t begin = std::max(have[i].begin, at);
        uint64_t written = std::max(have[i].end, begin);
        if (begin > at)
            add(at, begin, at);
        uint64_t next = i + 1 < have.size() ? std::max(have[i + 1].begin, written) : size;
        add(begin, next, written);
        at = next;
    }
    // A size of 0 still gets one empty piece.
    if (at < size || m_pieces.empty())
        add(at, size, at);
    advance_contiguous();
}

size_t PiecePlan::add(uint64_t begin, uint64_t end, uint64_t written)
{
    Piece piece;
    piece.begin = begin;
    piece.written = written;
    piece.claimed = written;
    piece.end = end;
    m_pieces.push_back(piece);
    m_by_begin[begin] = m_pieces.size() - 1;
    m_written += written - begin;
    return m_pieces.size() - 1;
}

size_t PiecePlan::active_count() const
{
    return size_t(std::count_if(m_pieces.begin(), m_pieces.end(), [](auto& p) { return p.active; }));
}

std::optional<size_t> PiecePlan::take(uint64_t least, uint64_t chunk, bool take_over)
{
    for (auto& [begin, index] : m_by_begin) {
        auto& p = m_pieces[index];
        if (p.active || p.left() == 0)
            continue;
        size_t taken = index;
        if (p.left() >= chunk + least) {
            // The rest stays idle as a piece of its own; this one keeps its front.
            uint64_t cut = p.claimed + chunk;
            uint64_t end = p.end;
            p.end = cut;
            add(cut, end, cut);
        }
        m_pieces[taken].active = true;
        return taken;
    }
    if (!take_over)
        return std::nullopt;
    size_t victim = m_pieces.size();
    for (size_t i = 0; i < m_pieces.size(); ++i) {
        if (m_pieces[i].active && (victim == m_pieces.size() || m_pieces[i].left() > m_pieces[victim].left()))
            victim = i;
    }
    if (victim == m_pieces.size() || m_pieces[victim].left() < 2 * least)
        return std::nullopt;
    auto& p = m_pieces[victim];
    uint64_t cut = p.claimed + p.left() / 2;
    uint64_t end = p.end;
    p.end = cut;
    size_t taken = add(cut, end, cut);
    m_pieces[taken].active = true;
    return taken;
}

uint64_t PiecePlan::claim(size_t index, uint64_t wanted)
{
    auto& p = m_pieces[index];
    uint64_t n = std::min(wanted, p.end - p.claimed);
    p.claimed += n;
    return n;
}

void PiecePlan::wrote(size_t index, uint64_t bytes)
{
    auto& p = m_pieces[index];
    VERIFY(p.written + bytes <= p.claimed);
    p.written += bytes;
    m_written += bytes;
    // Only a write that reaches past the front, in a piece beginning at or before it, can move it.
    if (p.begin <= m_contiguous && p.written > m_contiguous)
        advance_contiguous();
}

// Claimed bytes stay claimed, so the next connection to take the piece goes on after them.
void PiecePlan::release(size_t index) { m_pieces[index].active = false; }

void PiecePlan::advance_contiguous()
{
    for (;;) {
        // The piece before the upper bound is the last one beginning at or before the front. The
        // loop goes on through pieces filled earlier: with [0, 10) full and [10, 20) written to
        // 15, the front moves from 0 to 10 to 15 and stops.
        auto it = m_by_begin.upper_bound(m_contiguous);
        if (it == m_by_begin.begin())
            return;
        auto& p = m_pieces[std::prev(it)->second];
        if (p.written <= m_contiguous)
            return;
        m_contiguous = p.written;
    }
}

std::vector<ByteRange> PiecePlan::done_ranges() const
{
    std::vector<ByteRange> out;
    for (auto& [begin, index] : m_by_begin) {
        auto& p = m_pieces[index];
        if (p.written == p.begin)
            continue;
        // Neighbours merge when the first is written to its very end: [0, 10) and [10, 15) come
        // out as [0, 15).
        if (!out.empty() && out.back().end == p.begin)
            out.back().end = p.written;
        else
            out.push_back({p.begin, p.written});
    }
    return out;
}

} // namespace velmora
