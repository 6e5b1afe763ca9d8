/*
 * Checks how candidate addresses for a website are gathered from the system resolver and two
 * DNS-over-HTTPS resolvers, tried over TLS and ranked by latency. Environment variables point the
 * code at local servers: one port is shared by several loopback addresses, so each address can act
 * as a host with its own behaviour. A test starts those hosts, sets what the resolvers reply, then
 * runs the command through probe() or calls probe_candidates directly to use a shorter time limit.
 * The resolver replies must be set before the probe runs.
 */
#include <gtest/gtest.h>

#include "commands/dispatcher.h"
#include "github_fix/address_probe.h"
#include "github_fix/probe_servers.h"
#include "helpers/silent_listener.h"
#include "helpers/temp_home.h"
#include "platform/name_lookup.h"

using namespace velmora;
using namespace velmora::test;

namespace {

const std::string ali = "阿里 DoH";
const std::string tencent = "腾讯 DoH";
const std::string system_dns = "系统 DNS";

// Builds a resolver reply in the JSON form of DNS over HTTPS. The number in each pair is the DNS
// record type: 1 is an address record, 5 a CNAME.
std::string answers(const std::vector<std::pair<int, std::string>>& records)
{
    Json list = Json::array();
    for (auto& [type, data] : records)
        list.push_back({{"name", "localhost."}, {"type", type}, {"TTL", 60}, {"data", data}});
    return dump_compact(Json{{"Status", 0}, {"TC", false}, {"Answer", list}});
}

// The website host is "localhost" on one probe port; every candidate address is a loopback
// address with its own server on that port; the two resolvers are plain HTTP servers on loopback.
class AddressProbe : public ::testing::Test {
protected:
    TempHome home;
    ScopedEnv ca{"VELMORA_CA_FILE", test_ca().ca_file.string()};
    ScopedEnv host{"VELMORA_GITHUB_HOST", "localhost"};
    // Keeps a proxy configured on the machine from taking over the loopback requests.
    ScopedEnv no_proxy{"NO_PROXY", "*"};
    // Port 0 lets the system choose a free port. Members are initialized in the order they are
    // declared, so the website has to come before the variable that publishes its port.
    std::unique_ptr<TestServer> website = serve_at("127.0.0.1", 0, Tls::localhost, home_page(200));
    ScopedEnv port{"VELMORA_PROBE_PORT", std::to_string(website->port())};

    // Guards the list of queries, which server threads append to. It and the reply fields are
    // declared before the resolver server, whose handler uses them, and are therefore destroyed
    // after it.
    std::mutex lock;
    std::vector<std::string> queries; // "path?name=..&type=.."
    std::string ali_reply, tencent_reply;
    int ali_status = 200;
    std::unique_ptr<TestServer> resolvers = serve_at("127.0.0.1", 0, Tls::none, [this](const RecordedRequest& req) {
        std::lock_guard guard(lock);
        queries.push_back(req.path + "?name=" + req.param("name") + "&type=" + req.param("type"));
        // One server plays both resolvers and tells them apart by path. The adjustable status
        // applies to /resolve alone; the other path answers 200.
        return text_reply(req.path == "/resolve" ? ali_status : 200, req.path == "/resolve" ? ali_reply : tencent_reply,
            "application/dns-json");
    });
    std::string resolvers_base = resolvers->base_url();
    ScopedEnv ali_env{"VELMORA_DOH_ALI", resolvers_base + "/resolve"};
    ScopedEnv tencent_env{"VELMORA_DOH_TENCENT", resolvers_base + "/dns-query"};

    std::unique_ptr<TestServer> serve(const std::string& address, Tls tls, Handler handler)
    {
        // Reuses the website's port on another loopback address, since the probe varies the
        // address and keeps the port.
        return serve_at(address, website->port(), tls, std::move(handler));
    }

    // The command as the page calls it: ip → source, in the order returned.
    std::vector<std::pair<std::string, std::string>> probe(std::vector<uint64_t>* latencies = nullptr)
    {
        AppState state;
        CommandEnv env{state, {}, {}, {}};
        auto answer = run_command("fix_github_probe", Json::object(), env);
        EXPECT_TRUE(answer.ok) << answer.error;
        std::vector<std::pair<std::string, std::string>> out;
        for (auto& item : answer.value) {
            // rfind with position 0 tests for a prefix, so this pins "ip" as the first member of
            // the serialized item.
            EXPECT_EQ(dump_compact(item).rfind("{\"ip\":", 0), 0u) << "member order ip, latencyMs, source";
            out.emplace_back(item["ip"], item["source"]);
            if (latencies)
                latencies->push_back(item["latencyMs"]);
        }
        return out;
    }
};

// Whether localhost also resolves to ::1 depends on the machine. If it does, the system resolver
// is credited even when a DoH resolver names the same address; otherwise the credit goes to
// Tencent, whose reply carries it.
std::string label_of_ipv6_loopback()
{
    auto system = platform::lookup_host_addresses("localhost", 443);
    return std::find(system.begin(), system.end(), "::1") != system.end() ? system_dns : tencent;
}

TEST_F(AddressProbe, RanksTheAddressesThatAnswerAndDropsTheRest)
{
    auto ipv6 = serve("::1", Tls::localhost, home_page(200));
    auto other_name = serve("127.0.0.2", Tls::other_name, home_page(200));
    auto overloaded = serve("127.0.0.3", Tls::localhost, home_page(503));
    auto not_found = serve("127.0.0.4", Tls::localhost, home_page(404));
    // The two paths redirect to each other without end, so this host never gives a final page and
    // has to be dropped.
    auto loop = serve("127.0.0.5", Tls::localhost,
        [](const RecordedRequest& req) { return redirect_reply(req.path == "/" ? "/again" : "/"); });
    auto slow = serve("127.0.0.6", Tls::localhost, [](const RecordedRequest&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return text_reply(200, "late", "text/html");
    });
    // 127.0.0.7: nothing listens.
    auto moved = serve("127.0.0.8", Tls::localhost, [](const RecordedRequest& req) {
        return req.path == "/" ? redirect_reply("/home") : text_reply(200, "home", "text/html");
    });
    auto only_cname = serve("127.0.0.9", Tls::localhost, home_page(200));

    ali_reply = answers({{1, "127.0.0.1"}, {5, "127.0.0.9"}, {1, "not-an-ip"}, {1, "127.0.0.2"}, {1, "127.0.0.3"},
        {1, "127.0.0.4"}, {1, "127.0.0.5"}, {1, "127.0.0.6"}, {1, "127.0.0.7"}, {1, "127.0.0.8"}});
    tencent_reply = answers({{1, "::1"}, {1, "127.0.0.4"}});

    std::vector<uint64_t> latencies;
    auto found = probe(&latencies);
    std::vector<std::pair<std::string, std::string>> expected = {{"127.0.0.1", system_dns}, {"127.0.0.4", ali},
        {"127.0.0.8", ali}, {"::1", label_of_ipv6_loopback()}, {"127.0.0.6", ali}};
    // Compared as sets, because the order among the fast hosts depends on timing. The size check
    // that follows catches duplicates, which sets would hide.
    EXPECT_EQ(std::set(found.begin(), found.end()), std::set(expected.begin(), expected.end()));
    ASSERT_EQ(found.size(), expected.size());
    EXPECT_EQ(found.back().first, "127.0.0.6") << "the slowest comes last";
    EXPECT_TRUE(std::is_sorted(latencies.begin(), latencies.end()));
    // The slow host sleeps 300 ms before replying, so its measured latency cannot be lower.
    EXPECT_GE(latencies.back(), 300u);
    EXPECT_LT(latencies.back(), 6000u);

    EXPECT_EQ(other_name->request_count(), 0u) << "TLS checks the website's name";
    EXPECT_EQ(only_cname->request_count(), 0u) << "a CNAME answer is no candidate";
    // The first request and ten followed redirects make eleven.
    EXPECT_GE(loop->request_count(), 11u);
    std::lock_guard guard(lock);
    // The resolvers may be asked in either order. Comparing the full list also shows that each was
    // asked once, and for A records alone.
    std::sort(queries.begin(), queries.end());
    EXPECT_EQ(
        queries, (std::vector<std::string>{"/dns-query?name=localhost&type=A", "/resolve?name=localhost&type=A"}));
}

TEST_F(AddressProbe, AResolverWithABadAnswerAddsNothingWhileTheOthersCount)
{
    auto ipv6 = serve("::1", Tls::localhost, home_page(200));
    auto not_found = serve("127.0.0.4", Tls::localhost, home_page(404));
    tencent_reply = answers({{1, "::1"}});
    struct Case {
        const char* what;
        int status;
        std::string body;
    } cases[] = {
        {"error status", 500, answers({{1, "127.0.0.4"}})},
        {"redirect without a target", 302, answers({{1, "127.0.0.4"}})},
        {"not JSON", 200, "<html>127.0.0.4</html>"},
        {"no Answer", 200, R"({"Status":3})"},
        {"a wrong type", 200, R"({"Answer":[{"type":1,"data":"127.0.0.4"},{"type":"1","data":"127.0.0.4"}]})"},
    };
    for (auto& c : cases) {
        ali_status = c.status;
        ali_reply = c.body;
        auto found = probe();
        std::set<std::pair<std::string, std::string>> expected
            = {{"127.0.0.1", system_dns}, {"::1", label_of_ipv6_loopback()}};
        EXPECT_EQ(std::set(found.begin(), found.end()), expected) << c.what;
    }
    // The address appears in each bad reply, and not even a connection that led to a request was
    // made to it.
    EXPECT_EQ(not_found->request_count(), 0u);

    ScopedEnv unreachable("VELMORA_DOH_TENCENT", "http://127.0.0.1:1/dns-query");
    ali_status = 200;
    ali_reply = answers({{1, "127.0.0.4"}});
    auto found = probe();
    EXPECT_EQ(std::set(found.begin(), found.end()),
        (std::set<std::pair<std::string, std::string>>{{"127.0.0.1", system_dns}, {"127.0.0.4", ali}}));
}

TEST_F(AddressProbe, NoAnswerAnywhereIsTheOneError)
{
    // Moves the probe to a port where nothing is expected to listen, so the address from the
    // system resolver fails too. The command is run directly because probe() expects success.
    ScopedEnv dead_port("VELMORA_PROBE_PORT", "1");
    ScopedEnv dead_ali("VELMORA_DOH_ALI", "http://127.0.0.1:1/resolve");
    ScopedEnv dead_tencent("VELMORA_DOH_TENCENT", "https://127.0.0.1:1/dns-query");
    AppState state;
    CommandEnv env{state, {}, {}, {}};
    auto answer = run_command("fix_github_probe", Json::object(), env);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, "没有探测到可用地址，请检查网络后重试");
}

TEST_F(AddressProbe, ABodyCutOffByTheLimitStillCountsAndSilenceDoesNot)
{
    // A page that does not end has already shown that the host answers, so running into the limit
    // counts as a result, with a latency of about the limit. The silent host accepts the
    // connection but sends nothing and is left out.
    auto endless = serve("127.0.0.2", Tls::localhost, endless_page());
    SilentListener silent("127.0.0.3", website->port());
    auto endpoints = github_endpoints();
    auto limit = std::chrono::milliseconds(400);
    auto found
        = probe_candidates({{"127.0.0.3", ali}, {"127.0.0.2", tencent}, {"127.0.0.1", system_dns}}, endpoints, limit);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].ip, "127.0.0.1");
    EXPECT_LT(found[0].latency_ms, 400u);
    EXPECT_EQ(found[1].ip, "127.0.0.2");
    EXPECT_EQ(found[1].source, tencent);
    EXPECT_GE(found[1].latency_ms, 390u); // libcurl rounds its timers
    EXPECT_LT(found[1].latency_ms, 1500u);
}

} // namespace
