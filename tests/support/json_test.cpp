#include <gtest/gtest.h>

#include "support/json.h"

namespace velmora {
namespace {

std::string arrays(int depth) { return std::string(size_t(depth), '[') + std::string(size_t(depth), ']'); }

std::string objects(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "{\"k\":";
    text += "0";
    return text + std::string(size_t(depth), '}');
}

TEST(JsonParse, NestingStopsAtTheLimit)
{
    for (auto make : {arrays, objects}) {
        SCOPED_TRACE(make(2));
        auto at_limit = parse_json(make(max_json_depth));
        ASSERT_TRUE(at_limit);
        EXPECT_EQ(dump_compact(*at_limit), make(max_json_depth));
        EXPECT_FALSE(parse_json(make(max_json_depth + 1)));
        // Far deeper than any stack would take if anything recursed over it.
        EXPECT_FALSE(parse_json(make(1000000)));

        auto described = parse_json(make(max_json_depth + 1));
        ASSERT_FALSE(described);
        EXPECT_EQ(described.error(), "nesting deeper than 128 levels");
    }
    // Siblings do not add up: the depth is the deepest path.
    EXPECT_TRUE(parse_json("[" + arrays(127) + "," + arrays(127) + "]"));
    EXPECT_EQ(parse_json("[1,").error().rfind("parse error at line 1, column 4: ", 0), 0u);
}

} // namespace
} // namespace velmora
