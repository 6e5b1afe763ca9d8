#include <gtest/gtest.h>

#include "github_fix/hosts_block.h"

using namespace velmora;

namespace {

// The last two fields stay empty because a block is built from the host name; no query is sent
// from here.
GithubEndpoints github() { return {"github.com", 443, "", ""}; }

TEST(HostsBlock, SixCrLfLinesPinningTheFourHosts)
{
    // The default line ending of a block is CR LF, the last line included, so that text can follow
    // it directly.
    EXPECT_EQ(hosts_block("140.82.112.3", github()),
        "# Velmora GitHub Begin\r\n"
        "140.82.112.3 github.com\r\n"
        "140.82.112.3 api.github.com\r\n"
        "140.82.112.3 codeload.github.com\r\n"
        "140.82.112.3 www.github.com\r\n"
        "# Velmora GitHub End\r\n");
    // The three extra names are made from the host setting, not fixed. Port 8443 leaves no trace
    // in the text, since a hosts file maps names to addresses and knows no ports.
    EXPECT_EQ(hosts_block("2001:db8::1", {"example.org", 8443, "", ""}),
        "# Velmora GitHub Begin\r\n2001:db8::1 example.org\r\n2001:db8::1 api.example.org\r\n"
        "2001:db8::1 codeload.example.org\r\n2001:db8::1 www.example.org\r\n# Velmora GitHub End\r\n");
}

TEST(HostsBlock, SplitTakesOutEveryBlockAndKeepsOtherLines)
{
    struct Case {
        const char* what;
        std::string text;
        // Line ends here are CR LF even where the input has LF, because the loop below passes the
        // crlf rule; a last line without a break gains one.
        std::string remaining;
        // Empty when no removed line began with a valid address. Removing a block and finding an
        // address are separate results: a pair of markers with nothing between is dropped and
        // still gives no address.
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
        {"begin without end takes only the pins right after it",
            "a\n# Velmora GitHub Begin\n1.2.3.4 github.com\n1.2.3.4 api.github.com WWW.GITHUB.COM\n"
            "10.0.0.1 nas\n1.2.3.4 codeload.github.com\nb",
            "a\r\n10.0.0.1 nas\r\n1.2.3.4 codeload.github.com\r\nb\r\n", "1.2.3.4"},
        {"begin without end keeps a pin with anything more",
            "# Velmora GitHub Begin\n1.2.3.4 github.com # mine\n1.2.3.4 github.com\n",
            "1.2.3.4 github.com # mine\r\n1.2.3.4 github.com\r\n", std::nullopt},
        {"begin without end before a whole block",
            "# Velmora GitHub Begin\n1.1.1.1 github.com\nuser line\n"
            "# Velmora GitHub Begin\n2.2.2.2 github.com\n# Velmora GitHub End\n",
            "user line\r\n", "1.1.1.1"},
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
        {"a UTF-8 mark before the begin marker is kept",
            "\xEF\xBB\xBF# Velmora GitHub Begin\r\n1.2.3.4 github.com\r\n# Velmora GitHub End\r\nx\r\n",
            "\xEF\xBB\xBFx\r\n", "1.2.3.4"},
        {"a mark stays when nothing else does", "\xEF\xBB\xBF# Velmora GitHub Begin\n9.9.9.9 github.com\n",
            "\xEF\xBB\xBF", "9.9.9.9"},
        {"ANSI (GBK) comments are kept byte for byte", "# \xC4\xE3\xBA\xC3 \xB1\xBE\xBB\xFA\n127.0.0.1 localhost\n",
            "# \xC4\xE3\xBA\xC3 \xB1\xBE\xBB\xFA\r\n127.0.0.1 localhost\r\n", std::nullopt},
    };
    for (auto& c : cases) {
        auto split = split_hosts_file(c.text, github(), HostsLineEnds::crlf);
        // The checks below read through the optional, so a refused text has to end the test here.
        ASSERT_TRUE(split) << c.what;
        EXPECT_EQ(split->remaining, c.remaining) << c.what;
        EXPECT_EQ(split->address, c.address) << c.what;
    }
}

TEST(HostsBlock, NulBytesWithoutTheUtf16MarkAreNoText)
{
    using namespace std::string_literals;
    EXPECT_FALSE(split_hosts_file("127.0.0.1 a\0b\n"s, github(), HostsLineEnds::crlf));
    EXPECT_FALSE(split_hosts_file("\xFE\xFF\0#\0\n"s, github(), HostsLineEnds::crlf)) << "UTF-16 BE is refused";
    // Half a code unit at the end: a block written after it would be no text.
    EXPECT_FALSE(split_hosts_file("\xFF\xFE#\0\n\0a"s, github(), HostsLineEnds::crlf));
}

TEST(HostsBlock, AUnixFileKeepsLfWhereTheRuleAllowsIt)
{
    const std::string lf = "127.0.0.1 localhost\n::1 ip6-localhost\n";
    auto split = split_hosts_file(lf, github(), HostsLineEnds::lf_when_the_file_has_lf);
    ASSERT_TRUE(split);
    EXPECT_EQ(hosts_file_with_block(*split, "1.2.3.4", github()),
        lf
            + "# Velmora GitHub Begin\n1.2.3.4 github.com\n1.2.3.4 api.github.com\n1.2.3.4 codeload.github.com\n"
              "1.2.3.4 www.github.com\n# Velmora GitHub End\n");
    // One CR LF line makes it a CR LF file; so does the rule of Windows.
    EXPECT_EQ(split_hosts_file("a\nb\r\n", github(), HostsLineEnds::lf_when_the_file_has_lf)->remaining, "a\r\nb\r\n");
    // As does a last line ending in CR, which the line end written after it makes a CR LF line.
    EXPECT_EQ(split_hosts_file("a\nb\r", github(), HostsLineEnds::lf_when_the_file_has_lf)->remaining, "a\r\nb\r\r\n");
    EXPECT_EQ(
        split_hosts_file(lf, github(), HostsLineEnds::crlf)->remaining, "127.0.0.1 localhost\r\n::1 ip6-localhost\r\n");
}

// UTF-16 LE bytes of ASCII or BMP text.
std::string utf16le(std::u16string_view text)
{
    std::string out;
    for (char16_t unit : text) {
        // Low byte first: U+672C becomes the bytes 2C 67.
        out += char(unit & 0xFF);
        out += char(unit >> 8);
    }
    return out;
}

TEST(HostsBlock, AUtf16FileIsReadAndWrittenInUtf16)
{
    const std::string mark = "\xFF\xFE";
    // A lone surrogate is no valid text, and still goes back as it came.
    const std::string lone = utf16le(u"# ") + std::string("\x00\xD8", 2);
    const std::string file = mark + utf16le(u"# 本机\r\n127.0.0.1 localhost\r\n") + lone + utf16le(u"\r\n")
        + utf16le(u"# Velmora GitHub Begin\r\n1.2.3.4 github.com\r\n# Velmora GitHub End\r\n");
    auto split = split_hosts_file(file, github(), HostsLineEnds::crlf);
    ASSERT_TRUE(split);
    EXPECT_EQ(split->address, "1.2.3.4");
    const std::string kept = mark + utf16le(u"# 本机\r\n127.0.0.1 localhost\r\n") + lone + utf16le(u"\r\n");
    // The mark and the lone surrogate both survive, so the kept lines cannot have gone through a
    // conversion that replaces invalid units.
    EXPECT_EQ(split->remaining, kept);
    // The block has to be in the encoding of the file as well; single-byte text after UTF-16 lines
    // would be unreadable.
    EXPECT_EQ(hosts_file_with_block(*split, "::1", github()),
        kept
            + utf16le(u"# Velmora GitHub Begin\r\n::1 github.com\r\n::1 api.github.com\r\n::1 codeload.github.com\r\n"
                      u"::1 www.github.com\r\n# Velmora GitHub End\r\n"));
}

TEST(HostsBlock, SplittingWhatApplyWroteGivesBackTheFileInCrLf)
{
    std::string original = "# hosts\n127.0.0.1 localhost\n\n10.0.0.1 nas # home\n";
    auto applied
        = hosts_file_with_block(*split_hosts_file(original, github(), HostsLineEnds::crlf), "1.2.3.4", github());
    auto reapplied = hosts_file_with_block(*split_hosts_file(applied, github(), HostsLineEnds::crlf), "::1", github());
    auto split = split_hosts_file(reapplied, github(), HostsLineEnds::crlf);
    EXPECT_EQ(split->address, "::1");
    EXPECT_EQ(split->remaining, "# hosts\r\n127.0.0.1 localhost\r\n\r\n10.0.0.1 nas # home\r\n");
}

} // namespace
