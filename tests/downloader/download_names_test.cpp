/*
 * Pins down how a download's file name is derived and how its digest is compared, without network
 * or files. Product links and links typed by the user follow different rules: product_file_name
 * gives no name when a part does not suit, and fallback_product_file_name can build one, while
 * link_file_name repairs what it can.
 */
#include <gtest/gtest.h>

#include "downloader/download_names.h"
#include "downloader/run_download.h"

namespace velmora {

TEST(DownloadNames, ProductFileNameFromTheUrl)
{
    struct Case {
        const char* url;
        std::optional<std::string> name;
    };
    // The query has to be cut off before the last slash is looked for: otherwise
    // "setup.msi?token=a/b.c" would give "b.c".
    const Case cases[] = {
        {"https://liros.studio/dl/setup.msi?token=a/b.c", "setup.msi"},
        {"https://github.com/o/r/releases/download/v1/Tool-Portable.zip", "Tool-Portable.zip"},
        {"https://github.com/o/r/archive/latest", std::nullopt}, // no dot
        {"https://host/dl/", std::nullopt}, // empty
        {"https://host/dl/..", std::nullopt}, // dots only
        {"https://host/dl/a:b.zip", std::nullopt}, // not a plain file name
        {"https://host/dl/a|b.zip", std::nullopt},
        {"https://host/dl/a%20b.zip#x", "a%20b.zip#x"}, // only "?" ends the path here
    };
    for (auto& c : cases)
        EXPECT_EQ(product_file_name(c.url), c.name) << c.url;

    EXPECT_EQ(fallback_product_file_name("lumen", "2.1.0", "portable"), "lumen_2.1.0_x64.zip");
    EXPECT_EQ(fallback_product_file_name("lumen", "2.1.0", "msi"), "lumen_2.1.0_x64.msi");
    // The kind is compared exactly, so "MSI" is not "msi" and gets the zip ending.
    EXPECT_EQ(fallback_product_file_name("lumen", "2.1.0", "MSI"), "lumen_2.1.0_x64.zip");
}

TEST(DownloadNames, LinkFileNameFromTheLink)
{
    struct Case {
        const char* url;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {"https://host/files/a:b.zip", "a_b.zip"},
        {"https://host/files/tool.zip?x=1#frag", "tool.zip"},
        {"https://host/files/tool.zip#frag/other", "tool.zip"},
        {"https://host/files/", std::nullopt},
        {"https://example.com", "example.com"},
        {"https://host:8080", "host_8080"},
        {"https://host/a/%2e%2e", "%2e%2e"}, // percent escapes stay as they are
        {"https://host/a/..", std::nullopt}, // would name the parent folder
        {"https://host/a/.", std::nullopt},
        {"https://host/a/*", std::nullopt}, // "_" alone
        {"https://host/a/x<y>z\"w|v", "x_y_z_w_v"},
        {"https://host/a/  spaced.txt  ", "spaced.txt"},
    };
    for (auto& c : cases)
        EXPECT_EQ(link_file_name(c.url), c.name) << c.url;
}

TEST(DownloadNames, DigestComparison)
{
    std::string digest = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
    EXPECT_TRUE(digest_matches(digest, digest));
    // White space around the expected digest and the case of its letters do not count.
    EXPECT_TRUE(digest_matches(digest, "  9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08\t\n"));
    // An empty or blank expected digest is a mismatch, so a caller without one must not ask for a
    // comparison.
    EXPECT_FALSE(digest_matches(digest, ""));
    EXPECT_FALSE(digest_matches(digest, "   "));
    EXPECT_FALSE(digest_matches(digest, digest.substr(1)));
    // Still 64 characters long, so it is the content and not the length that fails here.
    EXPECT_FALSE(digest_matches(digest, "0" + digest.substr(1)));
}

} // namespace velmora
