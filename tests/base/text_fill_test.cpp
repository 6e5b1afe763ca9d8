/*
 * Checks that values land in their slots in order, whatever they contain.
 */
#include <gtest/gtest.h>

#include "base/text_fill.h"

namespace velmora {
namespace {

TEST(TextFill, FillsEverySlotInOnePass)
{
    // A second scan would put the next value into the path's own {}.
    EXPECT_EQ(fill("写入文件失败（{}）：{}", {"C:\\a{}b", "拒绝访问"}), "写入文件失败（C:\\a{}b）：拒绝访问");
    EXPECT_EQ(fill("目录里没有找到产品 {}", "{}{}"), "目录里没有找到产品 {}{}");
    EXPECT_EQ(fill("{} and {}", {"one"}), "one and {}") << "a slot without a value stays";
    EXPECT_EQ(fill("no slot", {"unused"}), "no slot");
    EXPECT_EQ(fill("{}{}", {"a", "b"}), "ab");
}

} // namespace
} // namespace velmora
