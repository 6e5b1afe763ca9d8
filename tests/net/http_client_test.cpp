/*
 * Drives the HTTP client against small servers on this machine, with replies scripted by path, and
 * checks both ends: what the client returns and, where it matters, the requests the server
 * recorded. A get yields either a response, whatever its status, or an error whose text is
 * compared with libcurl's wording. The streaming form passes the head and then the body blocks to
 * callbacks instead of collecting them. A reply has to be registered before the client asks for
 * its path, and a server answers only while its object lives.
 */
#include "net/http_client.h"

#include <gtest/gtest.h>

#include "helpers/temp_home.h"
#include "helpers/test_platform.h"
#include "helpers/test_server.h"

using namespace std::chrono_literals;
using velmora::net::HttpClient;
using velmora::net::NameOverride;
using velmora::net::RequestOptions;
using velmora::test::Scheme;
using velmora::test::TestServer;

namespace {

// GoogleTest builds a new fixture object for each test, so the temporary home exists before the
// test body runs and goes away after it, and nothing kept there passes from one test to the next.
class HttpClientTest : public testing::Test {
protected:
    velmora::test::TempHome home;
};

TEST_F(HttpClientTest, GetReturnsStatusLengthAndBodyWithTheProgramsHeaders)
{
    // HTTPS test servers run on OpenSSL: the Windows build of the suite checks plain HTTP alone.
    auto schemes = velmora::test::on_windows ? std::vector{Scheme::Http} : std::vector{Scheme::Http, Scheme::Https};
    for (auto scheme : schemes) {
        TestServer server(scheme);
        server.reply("/doc", 200, "hello");
        RequestOptions options;
        // Only Accept is given here, so the User-Agent checked below has to come from the client
        // itself.
        options.headers = {"Accept: application/vnd.github+json"};
        auto response = HttpClient().get(server.url("/doc"), options);
        ASSERT_TRUE(response) << response.error().text;
        EXPECT_EQ(response->status, 200);
        EXPECT_EQ(response->content_length, 5u);
        EXPECT_EQ(response->body, "hello");
        auto seen = server.requests();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].header("User-Agent"), "Velmora/1.0");
        EXPECT_EQ(seen[0].header("Accept"), "application/vnd.github+json");
    }
}

TEST_F(HttpClientTest, AnyStatusIsAResponseAndAChunkedBodyHasNoLength)
{
    TestServer server;
    server.reply("/gone", 404, "nope", "text/plain");
    auto chunked_reply = velmora::test::text_reply(200, "abc");
    // A chunked reply carries no Content-Length, so the length must come back as nullopt and not
    // as 0 or as the 3 bytes received.
    chunked_reply.chunked = true;
    server.on("/chunked", velmora::test::always(chunked_reply));
    HttpClient client;
    auto gone = client.get(server.url("/gone"));
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->status, 404);
    EXPECT_EQ(gone->body, "nope");
    auto chunked = client.get(server.url("/chunked"));
    ASSERT_TRUE(chunked) << chunked.error().text;
    EXPECT_EQ(chunked->status, 200);
    EXPECT_EQ(chunked->content_length, std::nullopt);
    EXPECT_EQ(chunked->body, "abc");
}

TEST_F(HttpClientTest, FollowsTenRedirectsButNotEleven)
{
    TestServer server;
    // Builds the chain /r0 to /r1 and so on up to /r10 to /r11, eleven redirects in all. Starting
    // at /r1 takes ten of them to reach the end; starting at /r0 takes one more.
    for (int i = 0; i < 11; ++i)
        server.redirect("/r" + std::to_string(i), "/r" + std::to_string(i + 1));
    server.reply("/r11", 200, "end");
    HttpClient client;
    auto ten = client.get(server.url("/r1"));
    ASSERT_TRUE(ten) << ten.error().text;
    EXPECT_EQ(ten->body, "end");
    // Drops the requests of the first chain, so the count below covers the second alone.
    server.clear_requests();
    auto eleven = client.get(server.url("/r0"));
    ASSERT_FALSE(eleven);
    EXPECT_EQ(eleven.error().text, "Maximum (10) redirects followed");
    // The server saw /r0 to /r10, eleven requests. The redirect in the last answer was the
    // eleventh, and it was refused without asking for /r11.
    EXPECT_EQ(server.request_count(), 11u);
}

TEST_F(HttpClientTest, RedirectsLeadOnlyToHttpAndHttps)
{
    TestServer server;
    velmora::test::TempFolder folder;
    velmora::test::write_file(folder.path() / "secret", "local file");
    // "file:///tmp/…", or "file:///C:/…" for a Windows path.
    auto secret = (folder.path() / "secret").generic_string();
    // A file URL needs three slashes before the path. "/tmp/x" brings the third itself, while
    // "C:/x" gets it added.
    auto file_url = "file://" + std::string(secret.starts_with("/") ? "" : "/") + secret;
    server.redirect("/to-file", file_url);
    server.redirect("/to-ftp", "ftp://127.0.0.1:1/x");
    for (auto path : {"/to-file", "/to-ftp"}) {
        auto response = HttpClient().get(server.url(path));
        ASSERT_FALSE(response) << path;
        // A libcurl with those protocols built in refuses them; one built for HTTP alone (the
        // Windows build) cannot even parse their URLs.
        auto& text = response.error().text;
        bool refused = text.find("not supported") != std::string::npos
            || text.find("Unsupported URL scheme") != std::string::npos
            || text.find("URL using bad/illegal format") != std::string::npos;
        EXPECT_TRUE(refused) << text;
    }
    // The same URL given directly, with no redirect before it, is refused too.
    EXPECT_FALSE(HttpClient().get(file_url));
}

TEST_F(HttpClientTest, ErrorsAreLibcurlsOwnTexts)
{
    // The inner scope destroys the server before its port is used, which leaves a port number that
    // was valid but that this test no longer listens on.
    int closed_port = 0;
    {
        TestServer gone;
        closed_port = gone.port();
    }
    auto refused = HttpClient().get("http://127.0.0.1:" + std::to_string(closed_port) + "/");
    ASSERT_FALSE(refused);
    // rfind with position 0 can match only at the start, so this is a prefix test. The rest of
    // libcurl's text holds details that vary from run to run.
    EXPECT_EQ(refused.error().text.rfind("Failed to connect to 127.0.0.1 port", 0), 0u) << refused.error().text;

    TestServer server;
    // The connection ends before the announced length has arrived. That must be an error, not a
    // response with a short body.
    server.on("/cut", velmora::test::always(velmora::test::truncated_reply(1000, 10)));
    auto cut = HttpClient().get(server.url("/cut"));
    ASSERT_FALSE(cut);
    EXPECT_NE(cut.error().text.find("bytes remaining to read"), std::string::npos) << cut.error().text;
}

TEST_F(HttpClientTest, UntrustedCertificateFails)
{
    velmora::test::ServerOptions untrusted;
    untrusted.trust_ca = false;
    TestServer server(Scheme::Https, untrusted);
    server.reply("/doc", 200, "x");
    auto response = HttpClient().get(server.url("/doc"));
    ASSERT_FALSE(response);
    EXPECT_NE(response.error().text.find("certificate"), std::string::npos) << response.error().text;
    // The handshake fails before any HTTP is sent, so the server never gets to record a request.
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(HttpClientTest, NameOverrideConnectsTheNameWhileTlsVerifiesIt)
{
    velmora::test::ServerOptions options;
    options.extra_names = {"pinned.test"};
    TestServer server(Scheme::Https, options);
    server.reply("/", 200, "pinned");
    uint16_t port = uint16_t(server.port());
    auto url = [&](const char* host) { return std::string("https://") + host + ":" + std::to_string(port) + "/"; };

    // Both names lead to the same address and port, and only pinned.test was added to the
    // certificate. The override changes where the client connects, while TLS still checks the host
    // name of the URL.
    HttpClient pinned({NameOverride{"pinned.test", port, "127.0.0.1"}, NameOverride{"other.test", port, "127.0.0.1"}});
    auto ok = pinned.get(url("pinned.test"));
    ASSERT_TRUE(ok) << ok.error().text;
    EXPECT_EQ(ok->body, "pinned");
    // Reaches the same server, but its certificate does not name other.test.
    auto wrong_name = pinned.get(url("other.test"));
    ASSERT_FALSE(wrong_name);
    EXPECT_NE(wrong_name.error().text.find("other.test"), std::string::npos) << wrong_name.error().text;
}

TEST_F(HttpClientTest, HugeOrEndlessBodiesAreCut)
{
    TestServer server;
    server.on("/endless", velmora::test::always(velmora::test::endless_reply(std::string(16384, 'x'))));
    server.on("/slow", velmora::test::always(velmora::test::slow_reply(1 << 20, 100, 20ms)));
    RequestOptions small;
    // Six pieces of 16384 bytes make 98304, so the seventh crosses this limit. Without it the
    // endless reply would never let the call return.
    small.max_body = 100000;
    auto endless = HttpClient().get(server.url("/endless"), small);
    ASSERT_FALSE(endless);
    EXPECT_EQ(endless.error().text, "Maximum file size exceeded");

    RequestOptions quick;
    // At 100 bytes every 20 ms the whole MiB would take about three and a half minutes. Data keeps
    // arriving all the time, so it is the limit on the total time that has to end the transfer,
    // not one on silence.
    quick.total_timeout = 300ms;
    auto start = std::chrono::steady_clock::now();
    auto slow = HttpClient().get(server.url("/slow"), quick);
    ASSERT_FALSE(slow);
    EXPECT_EQ(slow.error().text.rfind("Operation timed out after", 0), 0u) << slow.error().text;
    // The bound is ten times the timeout, which leaves room for a busy machine and still shows
    // that the body was not waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST_F(HttpClientTest, StreamSeesTheFinalHeadOnceThenBlocksAndCanStop)
{
    TestServer server;
    server.redirect("/moved", "/file");
    auto partial = velmora::test::slow_reply(50000, 10000, 0ms);
    partial.status = 206;
    server.on("/file", velmora::test::always(partial));
    server.reply("/empty", 204, "");

    std::vector<std::pair<long, std::optional<uint64_t>>> heads;
    std::string body;
    auto on_head = [&](long status, std::optional<uint64_t> length) { heads.emplace_back(status, length); };
    HttpClient client;
    auto whole = client.get_stream(server.url("/moved"), {}, on_head, [&](std::string_view block) {
        // Checked in every block: the head has been reported before the first one and is not
        // reported again between blocks.
        EXPECT_EQ(heads.size(), 1u);
        body.append(block);
        return true;
    });
    ASSERT_TRUE(whole) << whole.error().text;
    EXPECT_FALSE(whole->stopped);
    EXPECT_EQ(whole->status, 206);
    ASSERT_EQ(heads.size(), 1u);
    // The redirect's own head is not passed on. The one entry is the 206 of the final answer with
    // its length of 50000.
    EXPECT_EQ(heads[0], std::make_pair(206L, std::optional<uint64_t>(50000)));
    EXPECT_EQ(body.size(), 50000u);

    // on_head appends to the same vector in all three transfers, so it is emptied before the next
    // one.
    heads.clear();
    size_t blocks = 0;
    // The first call makes blocks 1, and 1 < 1 is false, so the transfer stops at the first block.
    // A stop asked for by the callback is a success with the stopped flag set, not an error.
    auto stopped = client.get_stream(server.url("/file"), {}, on_head, [&](std::string_view) { return ++blocks < 1; });
    ASSERT_TRUE(stopped) << stopped.error().text;
    EXPECT_TRUE(stopped->stopped);
    EXPECT_EQ(blocks, 1u);

    heads.clear();
    // With no body there is no block to set off the report, yet the head must still arrive,
    // exactly once.
    auto empty = client.get_stream(server.url("/empty"), {}, on_head, [](std::string_view) { return true; });
    ASSERT_TRUE(empty);
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(heads[0].first, 204);
}

} // namespace
