#include <gtest/gtest.h>

#include "github_fix/hosts_block.h"

using namespace velmora;

namespace {

GithubEndpoints github() { return {"github.com", 443, "", ""}; }

TEST(HostsBlock, SixCrLfLinesPinningTheFourHosts)
{
    EXPECT_EQ(hosts_block("140.82.112.3", github()),
        "# Velmora GitHub Begin\r\n"
        "140.82.112.3 github.com\r\n"
        "140.82.112.3 api.github.com\r\n"
        "140.82.112.3 codeload.github.com\r\n"
        "140.82.112.3 www.github.com\r\n"
        "# Velmora GitHub End\r\n");
    EXPECT_EQ(hosts_block("2001:db8::1", {"example.org", 8443, "", ""}),
        "# Velmora GitHub Begin\r\n2001:db8::1 example.org\r\n2001:db8::1 api.example.org\r\n"
        "2001:db8::1 codeload.example.org\r\n2001:db8::1 www.example.org\r\n# Velmora GitHub End\r\n");
}

TEST(HostsBlock, SplitTakesOutEveryBlockAndKeepsOtherLines)
{
    struct Case {
        const char* what;
        std::string text;
        std::string remaining;
        std::optional<std::string> address;
    } cases[] = {
        {"empty", "", "", std::nullopt},
        {"LF lines, no final break", "a\nb", "a\r\nb\r\n", std::nullopt},
        {"CR LF kept", "a\r\nb\r\n", "a\r\nb\r\n", std::nullopt},
        {"a lone CR stays in its line", "a\rb\nc\r", "a\rb\r\nc\r\r\n", std::nullopt},
        {"blank lines and indentation kept", "  x  \n\n\ty\n", "  x  \r\n\r\n\ty\r\n", std::nullopt},
        {"block in the middle",
            "127.0.0.1 localhost\n# Velmora GitHub Begin\n1.2.3.4 github.com\n# Velmora GitHub End\n::1 ip6\n",
            "127.0.0.1 localhost\r\n::1 ip6\r\n", "1.2.3.4"},
        {"several blocks: all removed, the first address wins",
            "# Velmora GitHub Begin\r\n1.1.1.1 a\r\n# Velmora GitHub End\r\nkeep\r\n"
            "# Velmora GitHub Begin\r\n2.2.2.2 a\r\n# Velmora GitHub End\r\n",
            "keep\r\n", "1.1.1.1"},
        {"begin without end takes the rest", "a\n# Velmora GitHub Begin\n1.2.3.4 x\nb\nc", "a\r\n", "1.2.3.4"},
        {"indented markers count", "  # Velmora GitHub Begin\t\n1.2.3.4 x\n\t# Velmora GitHub End \nz", "z\r\n",
            "1.2.3.4"},
        {"full-width space around a marker", "\xE3\x80\x80# Velmora GitHub Begin\n5.6.7.8 x\n# Velmora GitHub End", "",
            "5.6.7.8"},
        {"other letter case is no marker", "# velmora github begin\n1.2.3.4 x\n# VELMORA GITHUB END\n",
            "# velmora github begin\r\n1.2.3.4 x\r\n# VELMORA GITHUB END\r\n", std::nullopt},
        {"lines without an address are skipped",
            "# Velmora GitHub Begin\n# note\ngithub.com 1.2.3.4\n\n  2001:db8::5\tgithub.com\n9.9.9.9 x\n"
            "# Velmora GitHub End\n",
            "", "2001:db8::5"},
        {"markers with nothing between", "# Velmora GitHub Begin\n# Velmora GitHub End\n", "", std::nullopt},
        {"an end marker alone is dropped", "a\n# Velmora GitHub End\nb\n", "a\r\nb\r\n", std::nullopt},
        {"a zone suffix is no address", "# Velmora GitHub Begin\nfe80::1%eth0 x\n# Velmora GitHub End\n", "",
            std::nullopt},
    };
    for (auto& c : cases) {
        auto split = split_hosts_text(c.text);
        EXPECT_EQ(split.remaining, c.remaining) << c.what;
        EXPECT_EQ(split.address, c.address) << c.what;
    }
}

TEST(HostsBlock, SplittingWhatApplyWroteGivesBackTheFileInCrLf)
{
    std::string original = "# hosts\n127.0.0.1 localhost\n\n10.0.0.1 nas # home\n";
    auto applied = split_hosts_text(original).remaining + hosts_block("1.2.3.4", github());
    auto reapplied = split_hosts_text(applied).remaining + hosts_block("::1", github());
    EXPECT_EQ(split_hosts_text(reapplied).address, "::1");
    EXPECT_EQ(split_hosts_text(reapplied).remaining, "# hosts\r\n127.0.0.1 localhost\r\n\r\n10.0.0.1 nas # home\r\n");
}

} // namespace
