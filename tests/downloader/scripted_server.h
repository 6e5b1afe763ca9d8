/*
 * Listens on a free loopback port and plays back whatever reply a script returns. One thread
 * accepts connections and gives each its own thread, which reads the request head, records it,
 * copies the current script, runs it and sends the reply block by block. Tests read the recorded
 * requests and may swap the script while the server runs, so that shared state sits behind one
 * mutex. Destruction raises a stop flag that the loops watch, then joins the acceptor before the
 * connection threads. The free functions supply test bytes, digests and a script body that serves
 * a file.
 */
#pragma once

// A loopback HTTP/1.1 server whose every answer is scripted per request, down to the misbehaviour:
// wrong or missing lengths, 206 at another offset, a connection dropped half way, a slow trickle,
// silence. Each connection answers one request and closes.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <openssl/evp.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace velmora::test {

struct ScriptedRequest {
    std::string path;
    std::optional<std::string> range; // the Range header's value
};

struct ScriptedReply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Content-Length: the body's size unless `declared_length` says otherwise; none when false
    // (the body then ends when the connection closes).
    bool send_length = true;
    // Larger than the body, it makes the client expect bytes that never come.
    std::optional<size_t> declared_length;
    // The default means no cut, since `answer` takes the smaller of this and the body's size.
    size_t drop_after = std::string::npos; // close the connection after this many body bytes
    size_t block = 64 * 1024; // body bytes per write
    std::chrono::milliseconds pause{0}; // after each block
    bool stall_after_body = false; // keep the connection open and silent until the server stops
};

using Script = std::function<ScriptedReply(const ScriptedRequest&)>;

// A well-behaved file server for `content`: 200, or 206 from the offset of "bytes=N-", or 416 when
// N is at or past the end.
ScriptedReply serve_content(const std::string& content, const ScriptedRequest& request);

class ScriptedServer {
public:
    explicit ScriptedServer(Script script);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    std::string url(const std::string& path) const;
    std::vector<ScriptedRequest> requests() const;
    void set_script(Script script);

private:
    void accept_loop();
    void answer(int fd);

    int m_listen = -1;
    int m_port = 0;
    // Atomic because the acceptor and the connection threads read it without taking `m_lock`.
    std::atomic<bool> m_stopping{false};
    // Guards `m_script`, `m_requests` and `m_connections`; mutable so that the const `requests()`
    // can lock it.
    mutable std::mutex m_lock;
    Script m_script;
    std::vector<ScriptedRequest> m_requests;
    // Finished threads stay here too; the destructor joins them all.
    std::vector<std::thread> m_connections;
    std::thread m_acceptor;
};

// Deterministic bytes of the given size (not compressible into a pattern a bug could hide in).
std::string test_bytes(size_t size, unsigned seed = 1);

// SHA-256 of `bytes` as lower-case hexadecimal.
std::string sha256_hex(const std::string& bytes);

namespace scripted_detail {

inline bool send_all(int fd, const char* data, size_t size)
{
    while (size > 0) {
        // A send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a connection
        // closed by the client, as after a cancel, into an error return instead of a SIGPIPE that
        // would end the test process.
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

inline std::string lower(std::string text)
{
    // The cast matters: `tolower` is undefined for negative values, which a plain char can hold.
    for (auto& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

inline ScriptedRequest parse_request(const std::string& head)
{
    ScriptedRequest request;
    auto first_space = head.find(' ');
    auto second_space = head.find(' ', first_space + 1);
    if (first_space != std::string::npos && second_space != std::string::npos)
        request.path = head.substr(first_space + 1, second_space - first_space - 1);
    size_t at = head.find("\r\n");
    // `at` stands on the CR LF that ends the previous line, so the next line starts at `at + 2`.
    // At the blank line that ends the head, `at + 2` reaches the head's size and the loop stops.
    while (at != std::string::npos && at + 2 < head.size()) {
        size_t end = head.find("\r\n", at + 2);
        std::string line = head.substr(at + 2, end - at - 2);
        auto colon = line.find(':');
        // Header names are case-insensitive, so "range:" and "Range:" both count.
        if (colon != std::string::npos && lower(line.substr(0, colon)) == "range") {
            auto value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            request.range = value;
        }
        at = end;
    }
    return request;
}

inline const char* reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 416:
        return "Range Not Satisfiable";
    default:
        return "Status";
    }
}

} // namespace scripted_detail

inline ScriptedReply serve_content(const std::string& content, const ScriptedRequest& request)
{
    ScriptedReply reply;
    if (request.range && request.range->starts_with("bytes=")) {
        // `stoull` stops at the first character that is not a digit, so "19-" gives 19.
        size_t from = std::stoull(request.range->substr(6));
        // An offset equal to the size is refused too: 10 for a 10-byte file. Empty content always
        // ends up here, so `size() - 1` below cannot wrap around.
        if (from >= content.size()) {
            reply.status = 416;
            reply.headers.push_back({"Content-Range", "bytes */" + std::to_string(content.size())});
            return reply;
        }
        reply.status = 206;
        reply.headers.push_back({"Content-Range",
            "bytes " + std::to_string(from) + "-" + std::to_string(content.size() - 1) + "/"
                + std::to_string(content.size())});
        reply.body = content.substr(from);
        return reply;
    }
    reply.body = content;
    return reply;
}

inline ScriptedServer::ScriptedServer(Script script) : m_script(std::move(script))
{
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which `getsockname` reads back below, so several
    // servers can run side by side.
    address.sin_port = 0;
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listen, 64) != 0)
        std::abort();
    socklen_t length = sizeof address;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    // Started last, because the thread uses the listening socket as soon as it runs.
    m_acceptor = std::thread([this] { accept_loop(); });
}

inline ScriptedServer::~ScriptedServer()
{
    // Set before the shutdown wakes the blocked `accept`, so the loop finds the flag and returns
    // instead of trying again.
    m_stopping = true;
    ::shutdown(m_listen, SHUT_RDWR);
    // Joined before the socket is closed, so `accept` cannot run on a descriptor number that has
    // been reused. After this no new connection thread can appear.
    m_acceptor.join();
    ::close(m_listen);
    std::vector<std::thread> connections;
    {
        std::lock_guard guard(m_lock);
        // Moved out so that the joins happen without the lock: `answer` takes `m_lock` to record
        // its request, and joining it while holding the lock could wait forever.
        connections.swap(m_connections);
    }
    for (auto& t : connections)
        t.join();
}

inline std::string ScriptedServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

inline std::vector<ScriptedRequest> ScriptedServer::requests() const
{
    std::lock_guard guard(m_lock);
    // Returns a copy, so the caller can read it while further requests are being recorded.
    return m_requests;
}

inline void ScriptedServer::set_script(Script script)
{
    std::lock_guard guard(m_lock);
    // Applies to requests recorded from now on; a connection that has already copied the old
    // script finishes with it.
    m_script = std::move(script);
}

inline void ScriptedServer::accept_loop()
{
    while (!m_stopping) {
        int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd < 0) {
            if (m_stopping)
                return;
            continue;
        }
        // The new thread may reach `answer` at once; it waits there for this lock only when it
        // records its request.
        std::lock_guard guard(m_lock);
        m_connections.emplace_back([this, fd] {
            answer(fd);
            ::close(fd);
        });
    }
}

inline void ScriptedServer::answer(int fd)
{
    std::string head;
    char buffer[4096];
    // Reads up to the blank line after the headers. A client that closes before that gets no reply
    // and leaves no recorded request.
    while (head.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        head.append(buffer, size_t(n));
    }
    ScriptedRequest request = scripted_detail::parse_request(head);
    Script script;
    {
        std::lock_guard guard(m_lock);
        m_requests.push_back(request);
        script = m_script;
    }
    // Runs outside the lock, so a slow script holds up neither other connections nor `requests()`.
    ScriptedReply reply = script(request);

    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + scripted_detail::reason(reply.status) + "\r\n";
    for (auto& [name, value] : reply.headers)
        out += name + ": " + value + "\r\n";
    if (reply.send_length)
        out += "Content-Length: " + std::to_string(reply.declared_length.value_or(reply.body.size())) + "\r\n";
    out += "Connection: close\r\n\r\n";
    if (!scripted_detail::send_all(fd, out.data(), out.size()))
        return;

    // Content-Length above was computed without this limit, so a cut body is shorter than
    // announced and the client sees a broken transfer. The connection closes when this function
    // returns.
    size_t limit = std::min(reply.drop_after, reply.body.size());
    for (size_t sent = 0; sent < limit && !m_stopping;) {
        size_t n = std::min(reply.block, limit - sent);
        if (!scripted_detail::send_all(fd, reply.body.data() + sent, n))
            return;
        sent += n;
        if (reply.pause.count() > 0)
            std::this_thread::sleep_for(reply.pause);
    }
    // Checks the flag every 20 ms, so a stalled connection delays the destructor only briefly.
    while (reply.stall_after_body && !m_stopping)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

inline std::string test_bytes(size_t size, unsigned seed)
{
    std::string out(size, '\0');
    // The state must not be zero, since shifts and xors would keep it there and every byte would
    // be 0. The same seed gives the same bytes on every run.
    uint32_t x = 2463534242u ^ seed;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = char(x & 0xFF);
    }
    return out;
}

inline std::string sha256_hex(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first, so the byte 0xA3 becomes "a3"; the 32 bytes of a SHA-256 give 64
        // characters.
        text.push_back(hex[digest[i] >> 4]);
        text.push_back(hex[digest[i] & 0xF]);
    }
    return text;
}

} // namespace velmora::test
