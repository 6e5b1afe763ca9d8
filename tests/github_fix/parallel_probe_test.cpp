/*
 * Checks that net::fetch_parallel sends each request to the address given with it, using local
 * servers that share one name and one port. The URLs are the same within a test, so the address
 * entry of a request alone decides who answers. The first test covers redirects and body limits,
 * the second answers that never finish, never start or fail in TLS.
 */
#include <gtest/gtest.h>

#include "github_fix/probe_servers.h"
#include "helpers/silent_listener.h"
#include "net/parallel_probe.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// The name is served only behind a redirect, so a body shows which server got the second request,
// not just the first.
Handler named(std::string name)
{
    return
        [name](const RecordedRequest& req) { return req.path == "/" ? redirect_reply("/who") : text_reply(200, name); };
}

TEST(ParallelProbe, EveryRequestKeepsItsOwnAddressThroughRedirects)
{
    // Keeps a proxy set in the environment from taking over the requests.
    ScopedEnv no_proxy("NO_PROXY", "*");
    // Port 0 picks a free port, and the other two servers reuse it; this one has to start first.
    auto one = serve_at("127.0.0.1", 0, Tls::localhost, named("one"));
    auto two = serve_at("127.0.0.2", one->port(), Tls::localhost, named("two"));
    auto three = serve_at("::1", one->port(), Tls::localhost, named("three"));
    uint16_t port = uint16_t(one->port());
    std::string url = "https://localhost:" + std::to_string(port) + "/";

    std::vector<net::ParallelRequest> requests;
    // Addresses repeat out of order, so a connection shared by host name alone would bring back a
    // wrong name.
    for (const char* address : {"127.0.0.1", "127.0.0.2", "::1", "127.0.0.2", "127.0.0.1", "::1"})
        requests.push_back({url, {{"localhost", port, address}}, std::chrono::milliseconds(5000), 64});
    requests[1].body_limit = 2;
    auto replies = net::fetch_parallel(requests);

    ASSERT_EQ(replies.size(), requests.size());
    const char* expected[] = {"one", "tw", "three", "two", "one", "three"};
    for (size_t i = 0; i < replies.size(); ++i) {
        EXPECT_TRUE(replies[i].responded && replies[i].body_complete) << i << ": " << replies[i].error;
        EXPECT_EQ(replies[i].status, 200);
        EXPECT_EQ(replies[i].body, expected[i]) << i;
        EXPECT_GT(replies[i].elapsed.count(), 0);
    }
    EXPECT_EQ(replies[1].body_size, 3u) << "bytes past the limit are read and counted";
}

TEST(ParallelProbe, TellsAMissingAnswerFromACutOffBody)
{
    ScopedEnv no_proxy("NO_PROXY", "*");
    auto endless = serve_at("127.0.0.1", 0, Tls::localhost, endless_page());
    SilentListener silent("127.0.0.2", endless->port());
    auto wrong_name = serve_at("127.0.0.3", endless->port(), Tls::other_name, endless_page());
    uint16_t port = uint16_t(endless->port());
    std::string url = "https://localhost:" + std::to_string(port);
    auto limit = std::chrono::milliseconds(300);
    // A limit of 0 keeps no body bytes, but they are still counted.
    auto replies = net::fetch_parallel({{url, {{"localhost", port, "127.0.0.1"}}, limit, 0},
        {url, {{"localhost", port, "127.0.0.2"}}, limit, 0}, {url, {{"localhost", port, "127.0.0.3"}}, limit, 0}});

    EXPECT_TRUE(replies[0].responded);
    EXPECT_FALSE(replies[0].body_complete);
    EXPECT_EQ(replies[0].status, 200);
    EXPECT_GT(replies[0].body_size, 0u);
    EXPECT_TRUE(replies[0].body.empty());
    EXPECT_FALSE(replies[1].responded);
    EXPECT_FALSE(replies[1].error.empty());
    EXPECT_FALSE(replies[2].responded);
    EXPECT_FALSE(replies[2].error.empty());
    // The third request is left out: a refused certificate can end it well before the time limit.
    for (int i : {0, 1})
        EXPECT_GE(replies[i].elapsed, limit - std::chrono::milliseconds(10)); // libcurl rounds its timers
}

} // namespace
