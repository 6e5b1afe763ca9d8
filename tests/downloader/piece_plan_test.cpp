/*
 * Checks how a PiecePlan divides a file among connections, with plain byte counts and neither
 * network nor disk. A connection takes a piece, claims bytes of it before fetching them, reports
 * them as written and releases the piece. The tests follow what this does to the contiguous front,
 * to the split of a piece that is still in use, and to the gaps of a resumed file.
 */
#include <gtest/gtest.h>

#include "downloader/piece_plan.h"

namespace velmora::test {

namespace {

constexpr uint64_t MiB = 1024 * 1024;

// Fetches all of `piece` (claimed and written in one go).
void fetch(PiecePlan& plan, size_t piece)
{
    // The claim is cut at the piece's end, so asking for the maximum yields all that is left, and
    // `n` is the true count to report as written.
    uint64_t n = plan.claim(piece, UINT64_MAX);
    plan.wrote(piece, n);
    plan.release(piece);
}

} // namespace

TEST(PiecePlan, PiecesAreHandedOutInFileOrderSoTheFrontGrowsWithAllConnections)
{
    PiecePlan plan(10 * MiB);
    auto a = plan.take(MiB, 2 * MiB);
    auto b = plan.take(MiB, 2 * MiB);
    auto c = plan.take(MiB, 2 * MiB);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(plan.piece(*a).begin, 0u);
    EXPECT_EQ(plan.piece(*b).begin, 2 * MiB);
    EXPECT_EQ(plan.piece(*c).begin, 4 * MiB);
    fetch(plan, *b);
    EXPECT_EQ(plan.contiguous(), 0u) << "the front waits for its first piece";
    fetch(plan, *a);
    EXPECT_EQ(plan.contiguous(), 4 * MiB);
    EXPECT_EQ(plan.written(), 4 * MiB);
    EXPECT_EQ(plan.done_ranges(), (std::vector<ByteRange>{{0, 4 * MiB}}));
}

TEST(PiecePlan, AFreeConnectionTakesOverTheBackHalfOfTheLargestPieceLeft)
{
    PiecePlan plan(8 * MiB);
    auto whole = plan.take(MiB, 8 * MiB);
    ASSERT_TRUE(whole);
    // With 2 of 8 MiB claimed, 2 to 8 MiB is still open, and its middle is 5 MiB. The split counts
    // from the claimed position, so no claimed byte changes hands. A later claim of 4 MiB then
    // gets only 5 - 2 = 3 MiB.
    plan.wrote(*whole, plan.claim(*whole, 2 * MiB));
    auto half = plan.take(MiB, 8 * MiB);
    ASSERT_TRUE(half);
    EXPECT_EQ(plan.piece(*half).begin, 5 * MiB) << "half of the 6 MiB still to come";
    EXPECT_EQ(plan.piece(*whole).end, 5 * MiB);
    // The first connection stops at its new end.
    EXPECT_EQ(plan.claim(*whole, 4 * MiB), 3 * MiB);
    // Less than twice the least piece is left nowhere: nothing more to take.
    fetch(plan, *half);
    EXPECT_FALSE(plan.take(2 * MiB, 8 * MiB));
}

TEST(PiecePlan, AResumedPlanFetchesOnlyTheGaps)
{
    struct Case {
        const char* name;
        std::vector<ByteRange> done;
        uint64_t contiguous;
        std::vector<ByteRange> gaps;
    };
    const Case cases[] = {
        {"nothing", {}, 0, {{0, 10}}},
        {"front", {{0, 4}}, 4, {{4, 10}}},
        {"middle", {{3, 6}}, 0, {{0, 3}, {6, 10}}},
        {"overlapping and past the end", {{0, 5}, {2, 7}, {8, 30}}, 7, {{7, 8}}},
        {"all", {{0, 10}}, 10, {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        PiecePlan plan(10, c.done);
        EXPECT_EQ(plan.contiguous(), c.contiguous);
        std::vector<ByteRange> gaps;
        // The upper limit of 100 exceeds the 10-byte file, so each gap arrives as one piece.
        while (auto piece = plan.take(1, 100)) {
            auto& p = plan.piece(*piece);
            // Read before `fetch`, which moves the claimed position on.
            gaps.push_back({p.claimed, p.end});
            fetch(plan, *piece);
        }
        EXPECT_EQ(gaps, c.gaps);
        EXPECT_TRUE(plan.complete());
        EXPECT_EQ(plan.done_ranges(), (std::vector<ByteRange>{{0, 10}}));
    }
}

} // namespace velmora::test
