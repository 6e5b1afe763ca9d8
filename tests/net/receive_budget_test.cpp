/*
 * Checks two pure pieces of the download code, the rate limiter and the Content-Range parser, with
 * no network and no waiting. The limiter takes the current time as an argument, so the test moves
 * a made-up clock forward by hand. The parser is run over a table of accepted and refused header
 * values.
 */
#include <gtest/gtest.h>

#include "net/content_range.h"
#include "net/receive_budget.h"

namespace velmora::test {

using namespace std::chrono_literals;
using net::ReceiveBudget;

TEST(ReceiveBudget, OverAnyLongerStretchTheBytesLetThroughKeepToTheRate)
{
    ReceiveBudget budget;
    auto t = ReceiveBudget::Clock::time_point{} + 1h;
    EXPECT_TRUE(budget.take(1 << 20, t)) << "no limit";
    budget.set_rate(1'000'000, t);
    // Blocks of 32 KiB asked for every millisecond, far more than the rate, for 20 seconds.
    uint64_t through = 0;
    // Each second offers 1000 blocks, about 32.8 million bytes, against a rate of one million, so
    // only about one request in 33 can be granted.
    for (int ms = 0; ms < 20'000; ++ms) {
        t += 1ms;
        if (budget.take(32 * 1024, t))
            through += 32 * 1024;
    }
    // 20 seconds at 1,000,000 bytes make 20 million; the tolerance of 1% is 200,000 bytes.
    EXPECT_NEAR(double(through), 20e6, 0.01 * 20e6);
    // An idle spell buys no long burst.
    t += 60s;
    uint64_t burst = 0;
    // The time stands still here, so the loop ends only when the saved-up allowance is spent. The
    // 60 idle seconds would be worth 60 million bytes, but at most three blocks, 98,304 bytes, may
    // pass.
    while (budget.take(32 * 1024, t))
        burst += 32 * 1024;
    EXPECT_LE(burst, 100'000u);
    // A rate of zero lifts the limit again.
    budget.set_rate(0, t);
    EXPECT_TRUE(budget.take(1 << 20, t));
}

TEST(ContentRange, OnlyTheExactFormIsRead)
{
    struct Case {
        const char* value;
        bool read;
        uint64_t first, last;
        std::optional<uint64_t> size;
    };
    // Positions count from 0 and the last one is included, so 0-99 needs a size of at least 100
    // and "0-99/99" is refused. A size of * is read as unknown.
    const Case cases[] = {
        {"bytes 0-99/100", true, 0, 99, 100},
        {" bytes 5-9/*", true, 5, 9, std::nullopt},
        {"BYTES 1-1/2", true, 1, 1, 2},
        {"bytes */100", false, 0, 0, std::nullopt},
        {"bytes 9-5/100", false, 0, 0, std::nullopt},
        {"bytes 0-99/99", false, 0, 0, std::nullopt},
        {"bytes 0-99", false, 0, 0, std::nullopt},
        {"bytes -5-9/100", false, 0, 0, std::nullopt},
        {"bytes 0-99/100x", false, 0, 0, std::nullopt},
        {"items 0-1/2", false, 0, 0, std::nullopt},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.value);
        auto range = net::parse_content_range(c.value);
        ASSERT_EQ(range.has_value(), c.read);
        if (range) {
            EXPECT_EQ(range->first, c.first);
            EXPECT_EQ(range->last, c.last);
            EXPECT_EQ(range->size, c.size);
        }
    }
    EXPECT_TRUE(net::accepts_byte_ranges("bytes"));
    EXPECT_TRUE(net::accepts_byte_ranges("none, Bytes"));
    EXPECT_FALSE(net::accepts_byte_ranges("none"));
}

} // namespace velmora::test
