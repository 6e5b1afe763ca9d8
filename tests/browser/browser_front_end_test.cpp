#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "helpers/child_process.h"
#include "helpers/raw_connection.h"
#include "helpers/silent_listener.h"
#include "helpers/temp_home.h"
#include "helpers/test_files.h"
#include "helpers/test_server.h"
#include "support/json.h"

namespace velmora::test {
namespace {

using namespace std::chrono_literals;

struct Address {
    uint16_t port = 0;
    std::string token;
};

// The address line the program wrote to `file`, once it is there.
std::optional<Address> wait_for_address(const std::filesystem::path& file)
{
    for (int i = 0; i < 2000; ++i) {
        auto text = read_file(file).value_or("");
        size_t mark = text.find("/#token=");
        if (text.starts_with("http://127.0.0.1:") && mark != std::string::npos && text.ends_with("\n")) {
            Address address;
            address.port = uint16_t(std::stoi(text.substr(17, mark - 17)));
            address.token = text.substr(mark + 8, text.size() - mark - 9);
            return address;
        }
        std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
}

// `velmora --browser --no-open` in a home of its own, with stand-ins for every program a command
// could start, so that a test sees whether anything was started.
class BrowserFrontEnd {
public:
    explicit BrowserFrontEnd(const TempHome& home, std::vector<std::string> extra = {})
        : m_file(home.root() / ("address-" + std::to_string(++s_runs) + ".txt"))
    {
        std::vector<std::string> args = {"--browser", "--address-file", m_file.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        m_process.emplace(args);
        if (auto address = wait_for_address(m_file))
            m_address = *address;
    }

    bool ready() const { return m_address.port != 0; }
    const std::filesystem::path& address_file() const { return m_file; }
    uint16_t port() const { return m_address.port; }
    const std::string& token() const { return m_address.token; }
    std::string host() const { return "127.0.0.1:" + std::to_string(port()); }
    RunningVelmora& process() { return *m_process; }

    // A request with our Host, the token header when `token` is set, and `extra` header lines.
    std::string request(const std::string& method, const std::string& target, const std::string& body = "",
        const std::string& extra = "", bool with_token = true) const
    {
        std::string text = method + " " + target + " HTTP/1.1\r\nHost: " + host() + "\r\n";
        if (with_token)
            text += "X-Velmora-Token: " + token() + "\r\n";
        text += extra;
        if (method == "POST")
            text += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
        return text + "\r\n" + body;
    }

    std::string invoke(const std::string& body) const
    {
        return http_exchange(port(), request("POST", "/invoke", body));
    }

private:
    static inline int s_runs = 0;
    std::filesystem::path m_file;
    std::optional<RunningVelmora> m_process;
    Address m_address;
};

void add_stand_ins(const TempHome& home)
{
    for (const char* name : {"xdg-open", "wine", "wine64", "dbus-send", "zenity", "pkexec", "gio", "chromium",
             "google-chrome", "microsoft-edge"})
        home.stand_in(name);
}

const char* open_url = R"({"id":7,"cmd":"open_url","args":{"url":"https://example.com/"}})";

// Every refusal happens before anything runs: a request that would start the link handler starts
// nothing unless it passes every check, as the last, well-formed one shows.
TEST(BrowserFrontEnd, RefusesHostileRequestsWithTheirStatusAndRunsNothing)
{
    TempHome home;
    add_stand_ins(home);
    BrowserFrontEnd app(home, {"--no-open"});
    ASSERT_TRUE(app.ready());
    std::string body = open_url;
    std::string length = "Content-Length: " + std::to_string(body.size()) + "\r\n";
    std::string port = std::to_string(app.port());
    std::string wrong_token = std::string(app.token().size(), '0');

    struct Case {
        const char* name;
        std::string request;
        int status;
    };
    std::vector<Case> cases = {
        {"no token", app.request("POST", "/invoke", body, "", false), 403},
        {"a wrong token", app.request("POST", "/invoke", body, "X-Velmora-Token: " + wrong_token + "\r\n", false), 403},
        {"the token in the query", app.request("POST", "/invoke?token=" + app.token(), body, "", false), 400},
        {"the token in the query beside the header", app.request("POST", "/invoke?token=" + app.token(), body), 400},
        {"a foreign Host",
            "POST /invoke HTTP/1.1\r\nHost: attacker.example:" + port + "\r\nX-Velmora-Token: " + app.token() + "\r\n"
                + length + "\r\n" + body,
            403},
        {"no Host", "POST /invoke HTTP/1.1\r\nX-Velmora-Token: " + app.token() + "\r\n" + length + "\r\n" + body, 400},
        {"two Hosts", app.request("POST", "/invoke", body, "Host: attacker.example:" + port + "\r\n"), 400},
        {"a foreign Origin", app.request("POST", "/invoke", body, "Origin: http://attacker.example\r\n"), 403},
        {"an Origin of another port", app.request("POST", "/invoke", body, "Origin: http://127.0.0.1:1\r\n"), 403},
        {"OPTIONS", app.request("OPTIONS", "/invoke", "", "Origin: http://attacker.example\r\n"), 403},
        {"OPTIONS from our origin", app.request("OPTIONS", "/invoke", "", "Origin: http://" + app.host() + "\r\n"),
            405},
        {"GET on /invoke", app.request("GET", "/invoke"), 405},
        {"a body over the cap",
            "POST /invoke HTTP/1.1\r\nHost: " + app.host() + "\r\nX-Velmora-Token: " + app.token()
                + "\r\nContent-Length: 16777217\r\n\r\n" + body,
            413},
        {"a chunked body",
            "POST /invoke HTTP/1.1\r\nHost: " + app.host() + "\r\nX-Velmora-Token: " + app.token()
                + "\r\nTransfer-Encoding: chunked\r\n\r\n" + std::to_string(body.size()) + "\r\n" + body
                + "\r\n0\r\n\r\n",
            400},
        {"a folded header", app.request("POST", "/invoke", body, "X-Note: a\r\n b\r\n"), 400},
        {"a bare line feed", "POST /invoke HTTP/1.1\nHost: " + app.host() + "\r\n" + length + "\r\n" + body, 400},
        {"HTTP/1.0", "GET / HTTP/1.0\r\nHost: " + app.host() + "\r\n\r\n", 505},
        {"headers that never end", "GET / HTTP/1.1\r\nHost: " + app.host() + "\r\n" + std::string(20000, 'a'), 431},
        {"a path with ..", app.request("GET", "/assets/../index.html"), 400},
        {"a path with %2e%2e", app.request("GET", "/assets/%2e%2e/index.html"), 400},
        {"a path with %2E%2E", app.request("GET", "/%2E%2E/%2E%2E/etc/passwd"), 400},
        {"a path with a back slash", app.request("GET", "/assets\\..\\index.html"), 400},
        {"an absolute target", app.request("GET", "http://" + app.host() + "/index.html"), 400},
        {"POST on a page file", app.request("POST", "/index.html", "{}"), 405},
        {"events without the token", app.request("GET", "/events", "", "", false), 403},
        {"events with a wrong token", app.request("GET", "/events", "", "X-Velmora-Token: x\r\n", false), 403},
    };
    for (auto& item : cases) {
        auto response = http_exchange(app.port(), item.request);
        EXPECT_EQ(http_status(response), item.status) << item.name << "\n" << response;
        EXPECT_EQ(response.find("Access-Control-"), std::string::npos) << item.name;
        EXPECT_NE(response.find("Content-Type: text/plain"), std::string::npos) << item.name;
    }
    // A head that stops coming is answered at the head timeout, not held.
    RawConnection stalled(app.port());
    stalled.send("GET / HTTP/1.1\r\nHost: " + app.host() + "\r\n");
    EXPECT_EQ(http_status(stalled.read_to_end(60s)), 408);

    EXPECT_EQ(read_file(home.start_log()).value_or(""), "");
    auto accepted = app.invoke(body);
    EXPECT_EQ(http_status(accepted), 200) << accepted;
    EXPECT_EQ(http_body(accepted), R"({"id":7,"ok":true})");
    EXPECT_EQ(home.started(), "xdg-open <https://example.com/>\n");
}

// The page's files with the window's policy, the bridge script before the page's own, and the
// answers of the JSON-lines bridge to the same envelopes.
TEST(BrowserFrontEnd, ServesThePageAndAnswersAsTheBridgeDoes)
{
    TempHome home;
    add_stand_ins(home);
    BrowserFrontEnd app(home, {"--no-open"});
    ASSERT_TRUE(app.ready());
    EXPECT_GE(app.token().size(), 32u);
    EXPECT_EQ(app.token().find_first_not_of("0123456789abcdef"), std::string::npos);
    // The address carries the token: its file is the user's alone.
    EXPECT_EQ(std::filesystem::status(app.address_file()).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    auto page = http_exchange(app.port(), app.request("GET", "/", "", "", false));
    ASSERT_EQ(http_status(page), 200) << page;
    EXPECT_NE(page.find("Content-Security-Policy: default-src 'self'; img-src 'self' asset: data:; style-src 'self' "
                        "'unsafe-inline'; script-src 'self'"),
        std::string::npos);
    EXPECT_NE(page.find("X-Content-Type-Options: nosniff\r\n"), std::string::npos);
    auto body = http_body(page);
    size_t bridge = body.find("<script src=\"/velmora-bridge.js\"></script>");
    ASSERT_NE(bridge, std::string::npos) << body;
    EXPECT_LT(bridge, body.find("<script", bridge + 1));
    auto script = http_exchange(app.port(), app.request("GET", "/velmora-bridge.js", "", "", false));
    EXPECT_EQ(http_status(script), 200);
    EXPECT_NE(script.find("Content-Type: text/javascript"), std::string::npos);
    EXPECT_EQ(http_status(http_exchange(app.port(), app.request("GET", "/no-such-file.js"))), 404);

    std::vector<std::string> envelopes = {
        R"({"id":1,"cmd":"get_settings"})",
        R"({"id":"two","cmd":"fetch_catalog","args":{}})",
        R"({"id":[3],"cmd":"fetch_catalog","args":{"force":1}})",
        R"({"id":4,"cmd":"no_such_command"})",
        R"({"id":5,"cmd":7})",
        R"({"id":6})",
        R"([1,2])",
        R"(not json)",
    };
    std::string lines;
    for (auto& envelope : envelopes)
        lines += envelope + "\n";
    auto bridge_run = run_velmora({"bridge"}, lines);
    ASSERT_EQ(bridge_run.exit_code, 0) << bridge_run.err;
    for (auto& envelope : envelopes) {
        auto answer = app.invoke(envelope);
        ASSERT_EQ(http_status(answer), 200) << envelope << "\n" << answer;
        auto reply = http_body(answer);
        EXPECT_NE(bridge_run.out.find(reply + "\n"), std::string::npos)
            << envelope << " answered " << reply << "\nthe bridge said:\n"
            << bridge_run.out;
    }
}

// Every event reaches the stream as `{event, payload}`, here a download's progress to its end.
TEST(BrowserFrontEnd, StreamsTheEventsOfTheCommandsItRuns)
{
    TempHome home;
    add_stand_ins(home);
    TestServer files([](const RecordedRequest& request) { return serve_content(std::string(300000, 'v'), request); });
    BrowserFrontEnd app(home, {"--no-open"});
    ASSERT_TRUE(app.ready());
    RawConnection events(app.port());
    events.send(app.request("GET", "/events"));
    ASSERT_NE(events.read_until(": velmora\n\n", 30s).find("Content-Type: text/event-stream"), std::string::npos)
        << events.read_until("", 0s);

    auto started
        = app.invoke(R"({"id":1,"cmd":"start_custom_download","args":{"url":")" + files.url("/file.bin") + R"("}})");
    ASSERT_EQ(http_status(started), 200) << started;
    auto answer = parse_json(http_body(started)).value_or(Json());
    ASSERT_TRUE(answer.contains("ok")) << started;
    std::string id = answer["ok"]["downloadId"];
    auto& stream = events.read_until(R"("state":"done")", 60s);
    size_t line = stream.find("data: {\"event\":\"download://progress\",\"payload\":{\"downloadId\":\"" + id + "\"");
    EXPECT_NE(line, std::string::npos) << stream;
    EXPECT_NE(stream.find(R"("state":"done")"), std::string::npos) << stream;
}

// The page's end is the end of the program: a reload (the stream closed and opened again) keeps it
// running past the grace period; the last stream closed for good ends it. The next run keeps the
// port, so the page keeps its origin and its local storage.
TEST(BrowserFrontEnd, EndsWhenThePageIsGoneButNotOnAReloadAndKeepsItsPort)
{
    TempHome home;
    add_stand_ins(home);
    BrowserFrontEnd app(home, {"--no-open"});
    ASSERT_TRUE(app.ready());
    auto open_stream = [&] {
        auto stream = std::make_unique<RawConnection>(app.port());
        stream->send(app.request("GET", "/events"));
        stream->read_until(": velmora\n\n", 30s);
        return stream;
    };
    auto first = open_stream();
    first->close();
    auto reloaded = open_stream();
    // Past the 10 s grace of the first stream's close, the reloaded page holds it.
    EXPECT_FALSE(app.process().ended_within(15s));
    reloaded->close();
    EXPECT_TRUE(app.process().ended_within(60s));

    BrowserFrontEnd again(home, {"--no-open"});
    ASSERT_TRUE(again.ready());
    EXPECT_EQ(again.port(), app.port());
    EXPECT_NE(again.token(), app.token());
    auto remembered = parse_json(read_file(home.data_folder() / "browser.json").value_or("")).value_or(Json());
    EXPECT_EQ(remembered, Json({{"port", app.port()}}));
}

// A remembered port that another program holds gives way to a new one, which is remembered.
TEST(BrowserFrontEnd, MovesToANewPortWhenTheRememberedOneIsTaken)
{
    TempHome home;
    add_stand_ins(home);
    uint16_t taken = 0;
    {
        BrowserFrontEnd first(home, {"--no-open"});
        ASSERT_TRUE(first.ready());
        taken = first.port();
    }
    SilentListener holder("127.0.0.1", taken);
    BrowserFrontEnd second(home, {"--no-open"});
    ASSERT_TRUE(second.ready());
    EXPECT_NE(second.port(), taken);
    auto remembered = parse_json(read_file(home.data_folder() / "browser.json").value_or("")).value_or(Json());
    EXPECT_EQ(remembered, Json({{"port", second.port()}}));
}

#if !VELMORA_TESTS_ON_WINDOWS
// Without --no-open the page opens in a browser's app window with a profile of its own under the
// data folder; a browser that ends before any page connected (it handed the page to a running
// instance) does not end the program.
TEST(BrowserFrontEnd, OpensThePageInAnAppWindowOfItsOwn)
{
    TempHome home;
    add_stand_ins(home);
    BrowserFrontEnd app(home);
    ASSERT_TRUE(app.ready());
    std::string address = "http://127.0.0.1:" + std::to_string(app.port()) + "/#token=" + app.token();
    EXPECT_EQ(home.started(),
        "microsoft-edge <--app=" + address + "> <--user-data-dir=" + (home.data_folder() / "browser-profile").string()
            + "> <--no-first-run> <--no-default-browser-check> <--window-size=1100,720>\n");
    EXPECT_FALSE(app.process().ended_within(1s));
    RawConnection stream(app.port());
    stream.send(app.request("GET", "/events"));
    stream.read_until(": velmora\n\n", 30s);
    stream.close();
    EXPECT_TRUE(app.process().ended_within(60s));
}

// The page itself through this front end in Chromium: drawn, talking to the core, reloaded, closed;
// the program ends with it.
TEST(BrowserFrontEnd, ThePageRunsInChromiumAndTheProgramEndsWithIt)
{
    TempHome home;
    for (const char* name : {"xdg-open", "wine", "wine64", "dbus-send", "zenity", "pkexec", "gio"})
        home.stand_in(name);
    BrowserFrontEnd app(home, {"--no-open"});
    ASSERT_TRUE(app.ready());
    std::string address = "http://127.0.0.1:" + std::to_string(app.port()) + "/#token=" + app.token();
    auto run = run_program({"node", std::string(VELMORA_SOURCE_DIR) + "/tests/browser/browser_page.mjs", address});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, home.download_folder().string() + "\n") << run.err;
    EXPECT_TRUE(app.process().ended_within(60s));
}
#endif

} // namespace
} // namespace velmora::test
