/*
 * Checks the inputs of the address search: the settings with their environment overrides, the test
 * for a literal IP address, the system resolver and the reader of DNS-over-HTTPS answers. Bad
 * input leads to a default, a refusal or an empty result rather than an exception. The last test
 * has two stages, as parse_doh_response judges the document and doh_addresses then picks the
 * usable addresses from it.
 */
#include <gtest/gtest.h>

#include "github_fix/doh_response.h"
#include "github_fix/github_endpoints.h"
#include "helpers/scoped_env.h"
#include "platform/name_lookup.h"

using namespace velmora;
using velmora::test::ScopedEnv;

namespace {

TEST(GithubEndpoints, BuildSettingsAndTheirOverrides)
{
    {
        // Unsets the variables for this block only, so that the built-in values show whatever the
        // environment holds.
        ScopedEnv host("VELMORA_GITHUB_HOST", std::nullopt), port("VELMORA_PROBE_PORT", std::nullopt),
            ali("VELMORA_DOH_ALI", std::nullopt), tencent("VELMORA_DOH_TENCENT", std::nullopt);
        auto e = github_endpoints();
        EXPECT_EQ(e.host, "github.com");
        // The default port 443 is left out of the URL; another port is written, as 8443 is below.
        EXPECT_EQ(e.probe_url(), "https://github.com");
        EXPECT_EQ(e.doh_query(e.doh_ali), "https://dns.alidns.com/resolve?name=github.com&type=A");
        EXPECT_EQ(e.doh_query(e.doh_tencent), "https://doh.pub/dns-query?name=github.com&type=A");
        EXPECT_EQ(e.pinned_hosts()[2], "codeload.github.com");
    }
    ScopedEnv host("VELMORA_GITHUB_HOST", "localhost"), port("VELMORA_PROBE_PORT", "8443"),
        ali("VELMORA_DOH_ALI", "http://127.0.0.1:1/resolve");
    auto e = github_endpoints();
    EXPECT_EQ(e.probe_url(), "https://localhost:8443");
    EXPECT_EQ(e.doh_query(e.doh_ali), "http://127.0.0.1:1/resolve?name=localhost&type=A");
    // Valid ports run from 1 to 65535. Anything else, trailing letters included, falls back to 443
    // instead of being cut down to a number.
    for (const char* bad : {"0", "65536", "44x", "-1", ""}) {
        ScopedEnv p("VELMORA_PROBE_PORT", bad);
        EXPECT_EQ(github_endpoints().port, 443) << bad;
    }
}

TEST(IpAddressText, OnlyExactlyOneAddress)
{
    for (const char* good : {"1.2.3.4", "255.255.255.255", "::1", "2001:db8::1", "::ffff:1.2.3.4", "FE80::1"})
        EXPECT_TRUE(platform::is_ip_address(good)) << good;
    // The last entry is 9 bytes long with a NUL after the address; a check that stopped at the NUL
    // would accept it.
    for (std::string bad :
        std::vector<std::string>{"", " 1.2.3.4", "1.2.3.4 ", "1.2.3.4\n", "1.2.3", "256.1.1.1", "01.2.3.4", "1.2.3.4.5",
            "fe80::1%eth0", "[::1]", "localhost", "1.2.3.4:443", std::string("1.2.3.4\0x", 9)})
        EXPECT_FALSE(platform::is_ip_address(bad)) << bad;
}

TEST(SystemResolver, GivesAddressesInStandardForm)
{
    auto local = platform::lookup_host_addresses("localhost", 443);
    // Searches the list instead of comparing it, since localhost may have an IPv6 address as well.
    EXPECT_NE(std::find(local.begin(), local.end(), "127.0.0.1"), local.end());
    // One address has many spellings; the standard form lets results be compared as text.
    EXPECT_EQ(platform::lookup_host_addresses("0:0::1", 443), std::vector<std::string>{"::1"});
    // The .invalid ending is reserved and does not resolve. A failed lookup is an empty list.
    EXPECT_TRUE(platform::lookup_host_addresses("no-such-host.invalid", 443).empty());
}

TEST(DohResponse, ReadsAnswersStrictlyAndTakesOnlyAddressRecords)
{
    struct Case {
        const char* body;
        // An empty list is not an error. A record without type or data, of another type or with
        // text that is no address is skipped, and the rest still count. A wrong JSON type in these
        // fields, or a type number outside 32 bits such as 4294967296, makes the whole document
        // invalid. Status, Question, TTL and name are not checked.
        std::optional<std::vector<std::string>> addresses; // nullopt: the document is invalid
    } cases[] = {
        {R"({"Status":0,"Answer":[{"name":"github.com.","type":1,"TTL":60,"data":"20.205.243.166"},
            {"type":1,"data":"2001:db8::7"}]})",
            std::vector<std::string>{"20.205.243.166", "2001:db8::7"}},
        {R"({"Status":0})", std::vector<std::string>{}},
        {R"({"Answer":[]})", std::vector<std::string>{}},
        {R"({"Answer":[{"type":5,"data":"github.com."},{"type":1,"data":"not-an-ip"},{"type":1},
            {"data":"1.2.3.4"},{"type":1,"data":" 1.2.3.4"},{"type":1,"data":"5.6.7.8"}]})",
            std::vector<std::string>{"5.6.7.8"}},
        {R"({"Answer":[{"type":1,"data":"1.2.3.4","TTL":"x","name":5}],"Question":"?","Status":"ok"})",
            std::vector<std::string>{"1.2.3.4"}},
        {"not json", std::nullopt},
        {"", std::nullopt},
        {R"([1,2])", std::nullopt},
        {R"({"Answer":{"type":1}})", std::nullopt},
        {R"({"Answer":null})", std::nullopt},
        {R"({"Answer":[{"type":-1,"data":"1.2.3.4"}]})", std::nullopt},
        {R"({"Answer":[{"type":4294967296,"data":"1.2.3.4"}]})", std::nullopt},
        {R"({"Answer":[{"type":"1","data":"1.2.3.4"}]})", std::nullopt},
        {R"({"Answer":[{"type":1,"data":16909060}]})", std::nullopt},
        {R"({"Answer":[{"type":1,"data":"1.2.3.4"},7]})", std::nullopt},
    };
    for (auto& c : cases) {
        auto parsed = parse_doh_response(c.body);
        // Both sides have to agree on validity before either optional is read.
        ASSERT_EQ(parsed.has_value(), c.addresses.has_value()) << c.body;
        if (parsed) {
            EXPECT_EQ(doh_addresses(*parsed), *c.addresses) << c.body;
        }
    }
}

} // namespace
