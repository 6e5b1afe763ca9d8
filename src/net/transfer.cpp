#include "net/transfer.h"

#include <charconv>
#include <exception>

#include "base/ascii_case.h"
#include "net/curl_setup.h"

namespace velmora::net {

namespace {

using Clock = std::chrono::steady_clock;

// Large enough that a fast plain-HTTP stream is read in few system calls.
constexpr long receive_buffer_size = 512 * 1024;

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

std::optional<uint64_t> read_number(std::string_view text)
{
    uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data())
        return std::nullopt;
    return value;
}

std::optional<uint64_t> read_whole_number(std::string_view text)
{
    uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// FIRST of "bytes FIRST-LAST/SIZE" (SIZE may be "*"); nothing for any other form, "bytes */SIZE"
// of an unsatisfied range included.
std::optional<uint64_t> read_range_start(std::string_view value)
{
    if (!starts_with_ignoring_ascii_case(value, "bytes "))
        return std::nullopt;
    value = trimmed(value.substr(6));
    auto dash = value.find('-');
    auto slash = value.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash)
        return std::nullopt;
    auto first = read_whole_number(value.substr(0, dash));
    auto last = read_whole_number(value.substr(dash + 1, slash - dash - 1));
    auto size = value.substr(slash + 1);
    if (!first || !last || *last < *first || (size != "*" && !read_whole_number(size)))
        return std::nullopt;
    return first;
}

// The headers of one response block (a redirect, an interim answer, or the final response).
struct HeadBlock {
    long status = 0;
    bool location = false;
    bool chunked = false;
    std::optional<uint64_t> content_length;
    std::optional<uint64_t> range_start;

    // Answers libcurl follows by itself (FOLLOWLOCATION is always on) or skips over.
    bool is_interim() const
    {
        if (status >= 100 && status < 200)
            return true;
        bool redirect
            = status == 300 || status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
        return redirect && location;
    }

    void read_line(std::string_view line)
    {
        if (starts_with_ignoring_ascii_case(line, "http/")) {
            *this = HeadBlock{};
            auto space = line.find(' ');
            if (space != std::string_view::npos) {
                auto code = read_number(line.substr(space + 1, 3));
                status = code ? long(*code) : 0;
            }
        } else if (starts_with_ignoring_ascii_case(line, "location:")) {
            location = true;
        } else if (starts_with_ignoring_ascii_case(line, "content-length:")) {
            content_length = read_number(trimmed(line.substr(15)));
        } else if (starts_with_ignoring_ascii_case(line, "transfer-encoding:")) {
            chunked = trimmed(line.substr(18)).find("chunked") != std::string_view::npos;
        } else if (starts_with_ignoring_ascii_case(line, "content-range:")) {
            range_start = read_range_start(trimmed(line.substr(14)));
        }
    }

    ResponseHead head() const
    {
        ResponseHead out;
        out.status = status;
        if (!chunked)
            out.content_length = content_length;
        out.range_start = range_start;
        return out;
    }
};

struct Session {
    Session(TransferReceiver& r, const TransferRequest& q) : receiver(r), request(q) { }

    TransferReceiver& receiver;
    const TransferRequest& request;
    Clock::time_point last_byte = Clock::now();
    HeadBlock block;
    bool head_sent = false;
    bool stopped = false;
    bool silent_too_long = false;
    // An exception of the receiver, carried past libcurl's C frames and thrown again after them.
    std::exception_ptr thrown;

    bool send_head()
    {
        head_sent = true;
        if (receiver.on_head(block.head()) == Flow::stop)
            stopped = true;
        return !stopped;
    }
};

// Runs a callback's body; an exception stops the transfer and waits in the session.
template<typename Result, typename Body> Result guarded(Session& s, Result stop, Body body)
{
    try {
        return body();
    } catch (...) {
        s.thrown = std::current_exception();
        return stop;
    }
}

size_t header_line(Session& s, char* data, size_t bytes)
{
    s.last_byte = Clock::now();
    if (s.head_sent)
        return bytes; // trailers
    std::string_view line(data, bytes);
    if (line == "\r\n" || line == "\n") {
        if (!s.block.is_interim() && !s.send_head())
            return 0;
        return bytes;
    }
    s.block.read_line(line);
    return bytes;
}

size_t on_header(char* data, size_t size, size_t count, void* user)
{
    auto& s = *static_cast<Session*>(user);
    return guarded(s, size_t(0), [&] { return header_line(s, data, size * count); });
}

size_t body_block(Session& s, char* data, size_t bytes)
{
    s.last_byte = Clock::now();
    if (!s.head_sent && !s.send_head())
        return 0;
    if (s.receiver.on_block(std::span<const char>(data, bytes)) == Flow::stop) {
        s.stopped = true;
        return 0;
    }
    return bytes;
}

size_t on_body(char* data, size_t size, size_t count, void* user)
{
    auto& s = *static_cast<Session*>(user);
    return guarded(s, size_t(0), [&] { return body_block(s, data, size * count); });
}

int progress(Session& s)
{
    if (Clock::now() - s.last_byte > s.request.idle_limit) {
        s.silent_too_long = true;
        return 1;
    }
    if (s.head_sent && s.receiver.on_wait() == Flow::stop) {
        s.stopped = true;
        return 1;
    }
    return 0;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto& s = *static_cast<Session*>(user);
    return guarded(s, 1, [&] { return progress(s); });
}

} // namespace

TransferOutcome transfer(const TransferRequest& request, TransferReceiver& receiver)
{
    EasyHandle handle;
    if (!handle)
        return {TransferEnd::request_failed, curl_easy_strerror(CURLE_FAILED_INIT)};
    CURL* curl = handle.get();
    Session session(receiver, request);

    HeaderList headers;
    if (request.range_from > 0)
        headers.add("Range: bytes=" + std::to_string(request.range_from) + "-");
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    if (headers.get())
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(request.connect_limit.count() * 1000));
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, receive_buffer_size);
    curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &session);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &session);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &session);

    CURLcode code = curl_easy_perform(curl);
    if (session.thrown)
        std::rethrow_exception(session.thrown);
    TransferEnd broken = session.head_sent ? TransferEnd::body_failed : TransferEnd::request_failed;
    if (session.stopped)
        return {TransferEnd::stopped, {}};
    if (session.silent_too_long)
        return {broken, "no data received for " + std::to_string(request.idle_limit.count()) + " seconds"};
    if (code != CURLE_OK)
        return {broken, handle.error_text(code)};
    // A response without a body never reached the body callback.
    if (!session.head_sent && !session.send_head())
        return {TransferEnd::stopped, {}};
    return {TransferEnd::complete, {}};
}

} // namespace velmora::net
