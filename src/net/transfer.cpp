#include "net/transfer.h"

#include <charconv>
#include <condition_variable>
#include <exception>
#include <mutex>

#include "base/ascii_case.h"
#include "net/content_range.h"
#include "net/curl_errors.h"
#include "net/curl_setup.h"
#include "net/receive_budget.h"
#include "net/transfer_engine.h"

namespace velmora::net {

namespace {

using Clock = std::chrono::steady_clock;

// Large enough that a fast plain-HTTP stream is read in few system calls.
constexpr long receive_buffer_size = 512 * 1024;
constexpr long limited_buffer_size = 32 * 1024;

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// Reads the leading digits and ignores what follows, so "120 bytes" gives 120. Text without a
// leading digit, or a number beyond 64 bits, gives nothing.
std::optional<uint64_t> read_number(std::string_view text)
{
    uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data())
        return std::nullopt;
    return value;
}

// The headers of one response block (a redirect, an interim answer, or the final response).
struct HeadBlock {
    long status = 0;
    bool location = false;
    bool chunked = false;
    std::optional<uint64_t> content_length;
    std::optional<ContentRange> range;
    std::optional<uint64_t> unsatisfied_size;
    bool accepts_ranges = false;
    std::string etag;
    std::string last_modified;

    // Answers libcurl follows by itself (FOLLOWLOCATION is always on) or skips over.
    bool is_interim() const
    {
        if (status >= 100 && status < 200)
            return true;
        // A 304, or a 302 without Location, is not followed, so it counts as final and its head
        // goes to the receiver.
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
            range = parse_content_range(trimmed(line.substr(14)));
            unsatisfied_size = parse_unsatisfied_range(trimmed(line.substr(14)));
        } else if (starts_with_ignoring_ascii_case(line, "accept-ranges:")) {
            accepts_ranges = accepts_byte_ranges(trimmed(line.substr(14)));
        } else if (starts_with_ignoring_ascii_case(line, "etag:")) {
            etag = trimmed(line.substr(5));
        } else if (starts_with_ignoring_ascii_case(line, "last-modified:")) {
            last_modified = trimmed(line.substr(14));
        }
    }

    ResponseHead head() const
    {
        ResponseHead out;
        out.status = status;
        if (!chunked)
            out.content_length = content_length;
        if (range) {
            out.range_start = range->first;
            out.range_last = range->last;
            out.range_size = range->size;
        }
        out.unsatisfied_size = unsatisfied_size;
        out.accepts_ranges = accepts_ranges;
        out.etag = etag;
        out.last_modified = last_modified;
        return out;
    }
};

// One transfer, seen by the engine as a handle to drive and by the caller as something to stop.
// libcurl holds a raw pointer to the session, so it must stay in place and alive while its handle
// is in use; the shared pointer given to the engine sees to that.
class Session final : public EngineTransfer, public RunningTransfer {
public:
    Session(const TransferRequest& request, TransferReceiver& receiver, TransferEndHandler on_end)
        : m_request(request), m_receiver(receiver), m_on_end(std::move(on_end))
    {
        // Only start_transfer needs the neighbour, and it reads it from the caller's request.
        // Keeping it here would let a chain of successive transfers hold all earlier sessions
        // alive.
        m_request.beside.reset();
    }

    // False when libcurl cannot make the handle.
    bool set_up();

    CURL* easy() const override { return m_handle.get(); }
    void finished(CURLcode code, bool aborted) override;
    void stop() override { abort(); }

    static size_t on_header(char* data, size_t size, size_t count, void* user);
    static size_t on_body(char* data, size_t size, size_t count, void* user);
    static int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

private:
    bool send_head()
    {
        // Set before the call, so a head whose handler throws still counts as delivered and is not
        // sent again.
        m_head_sent = true;
        if (m_receiver.on_head(m_block.head()) == Flow::stop)
            m_stopped = true;
        return !m_stopped;
    }
    TransferOutcome outcome(CURLcode code, bool aborted);
    size_t header_line(std::string_view line);
    size_t body_block(char* data, size_t bytes);
    int progress();

    // Runs a callback's body; an exception stops the transfer and waits in the session.
    template<typename Result, typename Body> Result guarded(Result stop, Body body)
    {
        // The libcurl callbacks pass the value that makes libcurl give up: 0 bytes taken for
        // headers and body, 1 for progress. C++ exceptions must not unwind through libcurl's C
        // code.
        try {
            return body();
        } catch (...) {
            m_thrown = std::current_exception();
            return stop;
        }
    }

    TransferRequest m_request;
    TransferReceiver& m_receiver;
    TransferEndHandler m_on_end;
    EasyHandle m_handle;
    // libcurl does not copy the header list, so it is kept for the session's lifetime.
    HeaderList m_headers;
    // Start of the current silence. It begins at construction, so time spent before the first
    // header line, connecting included, counts against idle_limit.
    Clock::time_point m_last_byte = Clock::now();
    HeadBlock m_block;
    bool m_head_sent = false;
    bool m_stopped = false;
    bool m_silent_too_long = false;
    // An exception of the receiver, carried past libcurl's C frames and thrown again after them.
    std::exception_ptr m_thrown;
};

size_t Session::on_header(char* data, size_t size, size_t count, void* user)
{
    auto& s = *static_cast<Session*>(user);
    return s.guarded(size_t(0), [&] { return s.header_line(std::string_view(data, size * count)); });
}

size_t Session::header_line(std::string_view line)
{
    m_last_byte = Clock::now();
    if (m_head_sent)
        return line.size(); // trailers
    // A blank line ends a block, and only then are all its headers known. An interim block is
    // simply left behind; the next status line clears it.
    if (line == "\r\n" || line == "\n") {
        if (!m_block.is_interim() && !send_head())
            return 0;
        return line.size();
    }
    m_block.read_line(line);
    return line.size();
}

size_t Session::on_body(char* data, size_t size, size_t count, void* user)
{
    auto& s = *static_cast<Session*>(user);
    return s.guarded(size_t(0), [&] { return s.body_block(data, size * count); });
}

size_t Session::body_block(char* data, size_t bytes)
{
    m_last_byte = Clock::now();
    // Makes sure the head comes before the first block even when no blank line has delivered it.
    if (!m_head_sent && !send_head())
        return 0;
    // Held back, libcurl hands the same block over again once the engine lets it go on.
    if (!shared_receive_budget().take(bytes)) {
        // A refused take charges nothing, so the block is counted once, when it is finally let
        // through. Asking the budget before calling the receiver also keeps a repeated block from
        // being delivered twice.
        wait_for_budget();
        return CURL_WRITEFUNC_PAUSE;
    }
    if (m_receiver.on_block(std::span<const char>(data, bytes)) == Flow::stop) {
        m_stopped = true;
        return 0;
    }
    return bytes;
}

int Session::on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto& s = *static_cast<Session*>(user);
    return s.guarded(1, [&] { return s.progress(); });
}

// Runs on libcurl's regular progress beat, so silence and a receiver's wish to stop are noticed
// even when no data arrives.
int Session::progress()
{
    auto now = Clock::now();
    // Restarts the silence clock on each beat while held back, so the server gets the full
    // idle_limit again after the release.
    if (waiting_for_budget())
        m_last_byte = now;
    if (now - m_last_byte > m_request.idle_limit) {
        m_silent_too_long = true;
        return 1;
    }
    if (m_head_sent && m_receiver.on_wait() == Flow::stop) {
        m_stopped = true;
        return 1;
    }
    return 0;
}

bool Session::set_up()
{
    if (!m_handle)
        return false;
    CURL* curl = m_handle.get();
    if (m_request.range_from > 0 || m_request.ranged) {
        std::string range = "Range: bytes=" + std::to_string(m_request.range_from) + "-";
        if (m_request.range_last)
            range += std::to_string(*m_request.range_last);
        m_headers.add(range);
        if (!m_request.if_range.empty())
            m_headers.add("If-Range: " + m_request.if_range);
    }
    curl_easy_setopt(curl, CURLOPT_URL, m_request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    if (m_headers.get())
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, m_headers.get());
    if (m_request.own_connection)
        curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(m_request.connect_limit.count() * 1000));
    // Under a speed limit a held-back block is at most this large, so the limit stays smooth.
    bool limited = shared_receive_budget().limited();
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, limited ? limited_buffer_size : receive_buffer_size);
    curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Session::on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Session::on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Session::on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    return true;
}

TransferOutcome Session::outcome(CURLcode code, bool aborted)
{
    TransferEnd broken = m_head_sent ? TransferEnd::body_failed : TransferEnd::request_failed;
    if (m_thrown)
        return {broken, {}, error_of_kind(ErrorKind::internal), m_thrown};
    if (m_stopped || aborted)
        return {TransferEnd::stopped, {}, {}, nullptr};
    if (m_silent_too_long)
        return {broken, "no data received for " + std::to_string(m_request.idle_limit.count()) + " seconds",
            network_error(NetworkCause::timeout), nullptr};
    if (code != CURLE_OK)
        return {broken, m_handle.error_text(code), curl_error_cause(code), nullptr};
    // A response without a body never reached the body callback.
    if (!m_head_sent && !guarded(false, [&] { return send_head(); }))
        return {m_thrown ? broken : TransferEnd::stopped, {}, error_of_kind(ErrorKind::internal), m_thrown};
    return {TransferEnd::complete, {}, {}, nullptr};
}

void Session::finished(CURLcode code, bool aborted)
{
    // Moved into a local, so whatever the handler captured is released when this returns, even if
    // someone still holds the session. The outcome is worked out first because it may still call
    // on_head, and on_end must be the last call.
    auto on_end = std::move(m_on_end);
    on_end(outcome(code, aborted));
}

} // namespace

std::shared_ptr<RunningTransfer> start_transfer(
    const TransferRequest& request, TransferReceiver& receiver, TransferEndHandler on_end)
{
    auto session = std::make_shared<Session>(request, receiver, std::move(on_end));
    // Without a usable handle the end handler runs right here, on the caller's thread, before
    // start_transfer returns.
    if (!session->set_up()) {
        session->finished(CURLE_FAILED_INIT, false);
        return session;
    }
    // Null when the request names no neighbour; the engine then picks the thread itself.
    auto* beside = dynamic_cast<EngineTransfer*>(request.beside.get());
    run_on_engine(session, beside);
    return session;
}

TransferOutcome transfer(const TransferRequest& request, TransferReceiver& receiver)
{
    std::mutex lock;
    std::condition_variable ended;
    std::optional<TransferOutcome> result;
    // The lock must not be held across this call, because the handler takes it and may run inside
    // start_transfer.
    auto running = start_transfer(request, receiver, [&](const TransferOutcome& outcome) {
        std::lock_guard guard(lock);
        result = outcome;
        // Notified under the lock: the waiter cannot return and destroy `ended` until the guard is
        // released.
        ended.notify_one();
    });
    std::unique_lock guard(lock);
    // The condition also covers an end that came before the wait began.
    ended.wait(guard, [&] { return result.has_value(); });
    if (result->thrown)
        std::rethrow_exception(result->thrown);
    return *result;
}

} // namespace velmora::net
