#include <gtest/gtest.h>

#include <stdexcept>

#include "helpers/temp_home.h"
#include "helpers/test_server.h"
#include "net/http_client.h"
#include "net/transfer.h"

namespace velmora {
namespace {

using test::TestServer;

// Throws from one of the callbacks libcurl calls; the others go on as normal.
class ThrowingReceiver final : public net::TransferReceiver {
public:
    explicit ThrowingReceiver(int at) : m_at(at) { }
    net::Flow on_head(const net::ResponseHead&) override { return step(0); }
    net::Flow on_block(std::span<const char>) override { return step(1); }

private:
    net::Flow step(int which)
    {
        if (which == m_at)
            throw std::runtime_error("receiver broke");
        return net::Flow::proceed;
    }
    int m_at;
};

// An exception of the program's own code reaches the caller of the transfer as it was thrown, not
// by unwinding through libcurl, and the next transfer works as before.
TEST(CallbackException, ReachesTheCallerPastLibcurl)
{
    test::TempHome home;
    TestServer server;
    server.reply("/file", 200, "content");
    for (int at : {0, 1}) {
        ThrowingReceiver receiver(at);
        net::TransferRequest request;
        request.url = server.url("/file");
        EXPECT_THROW(net::transfer(request, receiver), std::runtime_error) << at;
    }
    net::HttpClient client;
    auto refuse = [](std::string_view) -> bool { throw std::bad_alloc(); };
    EXPECT_THROW((void)client.get_stream(server.url("/file"), {}, nullptr, refuse), std::bad_alloc);
    auto after = client.get(server.url("/file"));
    ASSERT_TRUE(after) << after.error().text;
    EXPECT_EQ(after->body, "content");
}

} // namespace
} // namespace velmora
