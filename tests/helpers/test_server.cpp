#include "helpers/test_server.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <thread>

#include <httplib.h>

#include "helpers/tls_server.h"

namespace velmora::test {

namespace {

using namespace std::chrono_literals;

// One thread per connection: no request waits for a free worker, and no thread idles.
class ThreadPerConnection final : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> fn) override
    {
        std::lock_guard guard(m_lock);
        m_threads.emplace_back(std::move(fn));
    }
    void shutdown() override
    {
        // The threads are moved out first so that the joins, which can take long, happen without
        // the lock.
        std::vector<std::thread> threads;
        {
            std::lock_guard guard(m_lock);
            threads.swap(m_threads);
        }
        for (auto& thread : threads)
            thread.join();
    }

private:
    std::mutex m_lock;
    std::vector<std::thread> m_threads;
};

std::string lower(std::string text)
{
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char can hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Sleeps `pause`, cut short when the server stops.
void wait(std::chrono::milliseconds pause, const std::atomic<bool>& stopping)
{
    // Sleeping in slices of at most 20 ms bounds how long a stopping server waits for a paused
    // connection.
    auto until = std::chrono::steady_clock::now() + pause;
    while (!stopping && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(20ms, until - std::chrono::steady_clock::now()));
}

bool plain(const Reply& r)
{
    return r.send_length && !r.declared_length && !r.chunked && !r.endless && r.drop_after >= r.body.size()
        && r.pause.count() == 0 && !r.stall_after_body && r.body.size() <= r.block && !r.after && !r.sent;
}

void send(const Reply& reply, httplib::Response& res, const std::atomic<bool>& stopping)
{
    res.status = reply.status;
    for (auto& [name, value] : reply.headers)
        res.set_header(name, value);
    if (plain(reply)) {
        if (!reply.body.empty() || !reply.content_type.empty())
            res.set_content(reply.body, reply.content_type);
        return;
    }
    auto r = std::make_shared<const Reply>(reply);
    size_t length = r->declared_length.value_or(r->body.size());
    size_t limit = std::min({r->drop_after, r->body.size(), length});
    // Writes the block at `offset`; false when the client went.
    auto write_block = [r, limit, &stopping](size_t offset, httplib::DataSink& sink) {
        size_t n = std::min(r->block, limit - offset);
        if (!sink.write(r->body.data() + offset, n))
            return false;
        if (r->sent)
            *r->sent += n;
        wait(r->pause, stopping);
        return !stopping;
    };
    // After the bytes that go out: silence when asked, then the end of the body, or a dropped
    // connection (a false return) when bytes were held back.
    auto finish = [r, limit, &stopping](httplib::DataSink* sink) {
        while (r->stall_after_body && !stopping)
            std::this_thread::sleep_for(20ms);
        if (limit < r->body.size() || !sink)
            return false;
        sink->done();
        return true;
    };
    auto released = [r](bool) {
        if (r->after)
            r->after();
    };
    if (r->endless) {
        res.set_chunked_content_provider(
            r->content_type,
            [r, &stopping](size_t, httplib::DataSink& sink) {
                if (!sink.write(r->body.data(), r->body.size()))
                    return false;
                wait(r->pause, stopping);
                return !stopping;
            },
            released);
    } else if (r->chunked || !r->send_length) {
        auto provider = [write_block, finish, limit](size_t offset, httplib::DataSink& sink) {
            return offset < limit ? write_block(offset, sink) : finish(&sink);
        };
        if (r->chunked)
            res.set_chunked_content_provider(r->content_type, provider, released);
        else
            res.set_content_provider(r->content_type, provider, released);
    } else {
        res.set_content_provider(
            length, r->content_type,
            [write_block, finish, limit](size_t offset, size_t, httplib::DataSink& sink) {
                // httplib asks no more once `length` bytes are out; before that, a false return
                // drops the connection with the body unfinished.
                return offset < limit ? write_block(offset, sink) : finish(nullptr);
            },
            released);
    }
}

} // namespace

// Keeps httplib types out of the header. The thread must be joined before this is destroyed, since
// destroying a joinable std::thread ends the program.
struct TestServer::Engine {
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    std::atomic<bool> stopping{false};
};

// Returns the first match; has_header() tells an absent header from an empty one.
std::string RecordedRequest::header(const std::string& name) const
{
    for (auto& [key, value] : headers) {
        if (lower(key) == lower(name))
            return value;
    }
    return "";
}

bool RecordedRequest::has_header(const std::string& name) const
{
    return std::any_of(headers.begin(), headers.end(), [&](auto& h) { return lower(h.first) == lower(name); });
}

std::string RecordedRequest::param(const std::string& name) const
{
    auto it = params.find(name);
    return it == params.end() ? "" : it->second;
}

TestServer::TestServer(Scheme scheme, ServerOptions options)
    : m_scheme(scheme), m_options(std::move(options)), m_engine(std::make_unique<Engine>())
{
    auto& server = m_engine->server;
    if (m_scheme == Scheme::Https) {
        // The certificate is cached by test_ca's side, so many servers can share one.
        auto& cert = server_certificate(m_options.extra_names, m_options.certificate_names);
        server = make_tls_server(cert);
        if (m_options.trust_ca)
            m_ca_env.emplace("VELMORA_CA_FILE", test_ca().ca_file.string());
    } else {
        server = std::make_unique<httplib::Server>();
    }
    if (!server->is_valid())
        throw std::runtime_error("test server cannot be set up");
    // Without it, Nagle's algorithm and delayed ACKs hold each answer back by about 40 ms.
    server->set_tcp_nodelay(true);
    // One request per connection: a body without a length ends only when its connection closes,
    // and no misbehaviour lingers in a connection the client would reuse.
    server->set_keep_alive_max_count(1);
    // httplib takes ownership of the queue and shuts it down when the accept loop ends, which
    // joins the connection threads.
    server->new_task_queue = [] { return new ThreadPerConnection; };
    server->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        // The handlers answer ranges themselves; httplib would cut the body to the Range whatever
        // the status. The request is httplib's own non-const object, lent for the call.
        const_cast<httplib::Request&>(req).ranges.clear();
        // Copies everything out of httplib's request, so the record stays valid after the
        // connection ends.
        RecordedRequest request{
            req.method, req.path, {req.params.begin(), req.params.end()}, {req.headers.begin(), req.headers.end()}};
        send(answer(request), res, m_engine->stopping);
    });
    // The socket listens from here on: requests made before the thread runs wait in the backlog.
    if (m_options.port == 0)
        m_port = server->bind_to_any_port(m_options.bind_address);
    else if (server->bind_to_port(m_options.bind_address, m_options.port))
        m_port = m_options.port;
    // Covers both failures: bind_to_any_port returns a negative number, and a failed bind_to_port
    // leaves the port at 0.
    if (m_port <= 0)
        throw std::runtime_error(
            "test server cannot bind " + m_options.bind_address + ":" + std::to_string(m_options.port));
    // `server` refers to the pointer inside the heap-allocated Engine, so the capture stays valid
    // after the constructor returns.
    m_engine->thread = std::thread([&server] { server->listen_after_bind(); });
    // stop() does nothing until the accept loop runs, so a server destroyed at once would hang.
    for (int i = 0; i < 5000 && !server->is_running(); ++i)
        std::this_thread::sleep_for(1ms);
}

TestServer::TestServer(Handler any, Scheme scheme, ServerOptions options) : TestServer(scheme, std::move(options))
{
    // The delegated constructor has already started the threads, so the handler is installed under
    // the lock like any later change.
    on_any(std::move(any));
}

TestServer::~TestServer()
{
    // Must come first: joining the accept thread also waits for the connection threads, and a
    // stalled reply leaves its loop only once this is set.
    m_engine->stopping = true;
    m_engine->server->stop();
    if (m_engine->thread.joinable())
        m_engine->thread.join();
}

Reply TestServer::answer(const RecordedRequest& request)
{
    // The handler is copied under the lock and called outside it. It may therefore change routes
    // or read the counts itself without deadlock, a slow one does not hold up other requests, and
    // replacing or removing its route meanwhile does not affect the call.
    Handler handler;
    {
        std::lock_guard guard(m_lock);
        m_requests.push_back(request);
        if (auto it = m_routes.find(request.path); it != m_routes.end())
            handler = it->second;
        else
            handler = m_any;
    }
    return handler ? handler(request) : text_reply(404, "not found");
}

void TestServer::on(const std::string& path, Handler handler)
{
    std::lock_guard guard(m_lock);
    m_routes[path] = std::move(handler);
}

void TestServer::reply(const std::string& path, int status, std::string body, std::string content_type)
{
    on(path, always(text_reply(status, std::move(body), std::move(content_type))));
}

void TestServer::redirect(const std::string& path, std::string location, int status)
{
    on(path, always(redirect_reply(std::move(location), status)));
}

void TestServer::remove(const std::string& path)
{
    // Later requests for the path fall back to the on_any handler, or to 404 without one.
    std::lock_guard guard(m_lock);
    m_routes.erase(path);
}

void TestServer::on_any(Handler handler)
{
    std::lock_guard guard(m_lock);
    m_any = std::move(handler);
}

std::string TestServer::base_url() const
{
    std::string scheme = m_scheme == Scheme::Https ? "https://" : "http://";
    std::string host = m_options.bind_address.find(':') != std::string::npos ? "[" + m_options.bind_address + "]"
                                                                             : m_options.bind_address;
    return scheme + host + ":" + std::to_string(m_port);
}

size_t TestServer::request_count() const
{
    std::lock_guard guard(m_lock);
    return m_requests.size();
}

size_t TestServer::request_count(const std::string& path) const
{
    std::lock_guard guard(m_lock);
    return size_t(std::count_if(m_requests.begin(), m_requests.end(), [&](auto& r) { return r.path == path; }));
}

std::vector<RecordedRequest> TestServer::requests() const
{
    // Returns a copy, so a test can walk through it while the server goes on recording.
    std::lock_guard guard(m_lock);
    return m_requests;
}

void TestServer::clear_requests()
{
    std::lock_guard guard(m_lock);
    m_requests.clear();
}

Reply text_reply(int status, std::string body, std::string content_type)
{
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.content_type = std::move(content_type);
    return reply;
}

Reply redirect_reply(std::string location, int status)
{
    Reply reply;
    reply.status = status;
    reply.headers.push_back({"Location", std::move(location)});
    reply.content_type.clear();
    return reply;
}

Reply serve_content(const std::string& content, const RecordedRequest& request)
{
    Reply reply;
    auto range = request.header("Range");
    if (range.starts_with("bytes=")) {
        size_t from = std::stoull(range.substr(6));
        // Empty content has no valid first byte, so any start gives 416.
        if (from >= content.size()) {
            reply.status = 416;
            reply.headers.push_back({"Content-Range", "bytes */" + std::to_string(content.size())});
            return reply;
        }
        size_t last = content.size() - 1;
        // An open end such as "bytes=10-" keeps the last byte. For 15 bytes of content,
        // "bytes=10-19" is clamped to 14, giving "bytes 10-14/15" and a body of 5 bytes.
        if (auto dash = range.find('-'); dash + 1 < range.size())
            last = std::min<size_t>(last, std::stoull(range.substr(dash + 1)));
        reply.status = 206;
        reply.headers.push_back({"Content-Range",
            "bytes " + std::to_string(from) + "-" + std::to_string(last) + "/" + std::to_string(content.size())});
        reply.body = content.substr(from, last + 1 - from);
        return reply;
    }
    reply.body = content;
    return reply;
}

Reply serve_ranges(const std::string& content, const RecordedRequest& request, const std::string& etag)
{
    Reply reply = serve_content(content, request);
    // Added whatever the status, so a 416 carries them too. `etag` goes out as given and must
    // bring its own quotes.
    reply.headers.push_back({"Accept-Ranges", "bytes"});
    reply.headers.push_back({"ETag", etag});
    return reply;
}

Reply endless_reply(std::string block, std::chrono::milliseconds pause)
{
    Reply reply;
    reply.body = std::move(block);
    reply.endless = true;
    reply.pause = pause;
    return reply;
}

Reply truncated_reply(size_t declared, size_t sent)
{
    Reply reply;
    reply.body = std::string(sent, 'x');
    // With 100 declared and 40 sent, send() writes 40 bytes and then drops the connection while
    // httplib still expects 60.
    reply.declared_length = declared;
    return reply;
}

Reply slow_reply(size_t size, size_t block, std::chrono::milliseconds pause)
{
    Reply reply;
    reply.body = std::string(size, 'x');
    // The pause also follows the last block: 100000 bytes in blocks of 100 with 20 ms make 1000
    // writes and take at least 20 seconds.
    reply.block = block;
    reply.pause = pause;
    return reply;
}

Handler always(Reply reply)
{
    // Each request gets its own copy, so connections can use the handler at the same time.
    return [reply = std::move(reply)](const RecordedRequest&) { return reply; };
}

} // namespace velmora::test
