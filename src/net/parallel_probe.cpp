/*
 * Drives a batch of GETs through one libcurl multi handle and records how each one ended.
 * fetch_parallel keeps one Transfer per request and gives its address to libcurl, both as callback
 * data and as the handle's private pointer. on_header and on_body fill the Transfer while
 * curl_multi_perform runs, and finish settles its response when the completion message is read. A
 * request that cannot be set up gets an error text in its own slot and does not stop the others.
 */
#include "net/parallel_probe.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <string_view>

#include "base/ascii_case.h"
#include "net/curl_setup.h"

namespace velmora::net {

namespace {

using Clock = std::chrono::steady_clock;

// One request in flight. Its header lines are watched to tell whether the final response arrived
// before a failure: a body cut off by the time limit still leaves a usable status.
struct Transfer {
    const ParallelRequest* request = nullptr;
    ParallelResponse response;
    std::unique_ptr<EasyHandle> easy;
    // Passed to libcurl by CURLOPT_CONNECT_TO, which does not copy the list, so it has to last as
    // long as the transfer runs.
    curl_slist* connect_to = nullptr;
    bool added = false;
    bool finished = false;

    long block_status = 0; // status of the header block being read
    bool block_has_location = false;
    bool final_headers = false; // a complete header block that libcurl does not follow
    long final_status = 0;

    ~Transfer() { curl_slist_free_all(connect_to); }
};

// The three digits of a status line; 0 for anything else, however long.
long status_code(std::string_view text)
{
    // The end check demands three digits: "200 OK" gives 200, while "20 OK" stops after two and
    // gives 0.
    long code = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + std::min<size_t>(text.size(), 3), code);
    return error == std::errc() && end == text.data() + 3 ? code : 0;
}

size_t on_header(char* data, size_t size, size_t count, void* user)
{
    auto& t = *static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        auto space = line.find(' ');
        // A new status line starts a new block, so what was noted about a redirect or interim
        // answer before it must not carry over.
        t.block_status = space == std::string_view::npos ? 0 : status_code(line.substr(space + 1));
        t.block_has_location = false;
        t.final_headers = false;
    } else if (line == "\r\n" || line == "\n") {
        // libcurl follows a 3xx that names a Location; 1xx blocks are interim.
        bool followed = t.block_status >= 300 && t.block_status < 400 && t.block_has_location;
        // A 302 with "Location: /next" is passed over and the 200 after it is recorded. A 302
        // without a Location is itself the final response. If the transfer breaks between a
        // redirect and the next answer, no final status is known.
        if (t.block_status >= 200 && !followed) {
            t.final_headers = true;
            t.final_status = t.block_status;
        }
    } else if (starts_with_ignoring_ascii_case(line, "location:")) {
        auto value = line.substr(9);
        t.block_has_location = value.find_first_not_of(" \t\r\n") != std::string_view::npos;
    }
    // Any other count would make libcurl fail the transfer.
    return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user)
{
    auto& t = *static_cast<Transfer*>(user);
    size_t n = size * count;
    auto& r = t.response;
    if (r.body.size() < t.request->body_limit)
        r.body.append(data, std::min(n, t.request->body_limit - r.body.size()));
    // Counts the whole block even when only part of it was kept. With a limit of 100 and 90 bytes
    // held, a block of 50 adds 10 bytes to the body and 50 to body_size.
    r.body_size += n;
    return n;
}

// Builds libcurl's HOST:PORT:TARGET:PORT form. Colons separate the fields, so an IPv6 address
// needs brackets: port 443 and address ::1 give "host:443:[::1]:443".
std::string connect_to_entry(const ConnectOverride& o)
{
    bool v6 = o.address.find(':') != std::string::npos;
    auto port = std::to_string(o.port);
    return o.host + ":" + port + ":" + (v6 ? "[" + o.address + "]" : o.address) + ":" + port;
}

void set_up(Transfer& t)
{
    // No name overrides through the resolver: a multi handle shares its DNS cache among all its
    // requests. A connect-to target stays with its request, and libcurl keys connections by it, so
    // no request is ever carried over another one's connection.
    t.easy = std::make_unique<EasyHandle>();
    // Leaves the failed handle in place; fetch_parallel tests it and reports the error.
    if (!*t.easy)
        return;
    CURL* h = t.easy->get();
    for (auto& o : t.request->overrides)
        t.connect_to = curl_slist_append(t.connect_to, connect_to_entry(o).c_str());
    curl_easy_setopt(h, CURLOPT_URL, t.request->url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    if (t.connect_to)
        curl_easy_setopt(h, CURLOPT_CONNECT_TO, t.connect_to);
    // The cast matters because curl_easy_setopt is variadic and reads a long here. Zero means no
    // limit to libcurl.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(t.request->time_limit.count()));
    // Keeps a proxy's answer to CONNECT away from on_header, which would otherwise take its 200
    // for the final response.
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    // Lets drain get from a finished easy handle back to its Transfer.
    curl_easy_setopt(h, CURLOPT_PRIVATE, &t);
}

void finish(Transfer& t, CURLcode code, Clock::time_point start)
{
    auto& r = t.response;
    r.elapsed = Clock::now() - start;
    t.finished = true;
    if (code == CURLE_OK) {
        r.responded = true;
        r.body_complete = true;
        curl_easy_getinfo(t.easy->get(), CURLINFO_RESPONSE_CODE, &r.status);
        return;
    }
    r.error = t.easy->error_text(code);
    // A time limit hit in the middle of a 200 response's body ends here: responded is true and
    // status is 200, but body_complete stays false and the error text is set.
    if (t.final_headers) {
        r.responded = true;
        r.status = t.final_status;
    }
}

// Owns the multi handle. get() returns null when curl_multi_init failed, so callers check it
// before use.
class MultiHandle {
public:
    MultiHandle() : m_handle(curl_multi_init()) { }
    ~MultiHandle()
    {
        if (m_handle)
            curl_multi_cleanup(m_handle);
    }
    MultiHandle(const MultiHandle&) = delete;
    MultiHandle& operator=(const MultiHandle&) = delete;
    CURLM* get() const { return m_handle; }

private:
    CURLM* m_handle;
};

} // namespace

std::vector<ParallelResponse> fetch_parallel(const std::vector<ParallelRequest>& requests)
{
    // Sized once and never grown: libcurl holds pointers to the elements, and a reallocation would
    // leave them dangling.
    std::vector<Transfer> transfers(requests.size());
    MultiHandle multi;
    auto start = Clock::now();
    for (size_t i = 0; i < requests.size(); ++i) {
        auto& t = transfers[i];
        t.request = &requests[i];
        if (!multi.get()) {
            t.response.error = "cannot create the transfer set";
            continue;
        }
        set_up(t);
        if (!*t.easy) {
            t.response.error = "cannot create the request";
            continue;
        }
        CURLMcode added = curl_multi_add_handle(multi.get(), t.easy->get());
        if (added != CURLM_OK) {
            t.response.error = curl_multi_strerror(added);
            continue;
        }
        t.added = true;
    }

    if (multi.get()) {
        // Collects the transfers that have ended since the last call. Each message is used before
        // the next read, because libcurl keeps it valid only until then.
        auto drain = [&] {
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left)) {
                if (msg->msg != CURLMSG_DONE)
                    continue;
                Transfer* t = nullptr;
                curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
                finish(*t, msg->data.result, start);
            }
        };
        int running = 0;
        for (;;) {
            // Messages are drained before the exit test, since the call that brings running to 0
            // is also the one that queues the last results. An empty request list leaves on the
            // first pass.
            CURLMcode code = curl_multi_perform(multi.get(), &running);
            drain();
            if (code != CURLM_OK || running == 0)
                break;
            // Returns early on socket activity or when a libcurl timer is due, so the 1000 ms do
            // not delay a shorter time limit.
            code = curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
            if (code != CURLM_OK)
                break;
        }
        // Transfers still open here were cut short by a failure of the multi handle. Every added
        // handle, finished or not, is detached before the multi handle and the easy handles are
        // destroyed.
        for (auto& t : transfers) {
            if (t.added && !t.finished) {
                t.response.elapsed = Clock::now() - start;
                t.response.error = "transfer set failed";
            }
            if (t.added)
                curl_multi_remove_handle(multi.get(), t.easy->get());
        }
    }

    std::vector<ParallelResponse> out;
    out.reserve(transfers.size());
    for (auto& t : transfers)
        out.push_back(std::move(t.response));
    return out;
}

} // namespace velmora::net
