#include "net/http_client.h"

#include <exception>
#include <mutex>

#include "net/curl_errors.h"
#include "net/curl_setup.h"

namespace velmora::net {

// Connections and name lookups shared by the requests of one client, so that a series of
// requests to one host (the release lookups) does not pay a new TLS handshake each time.
struct HttpClient::Shared {
    CURLSH* share = nullptr;
    // One mutex for each kind of shared data, indexed by libcurl's own constant, so that work on
    // one kind does not hold up another.
    std::mutex locks[CURL_LOCK_DATA_LAST];

    Shared()
    {
        share = curl_share_init();
        // Sharing is optional: with a null share, get_stream leaves the option out and each
        // request runs on its own connections.
        if (!share)
            return;
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Shared::lock);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
        // The callbacks get this address back for as long as the share lives. The client holds
        // Shared through a unique_ptr, so moving the client leaves the address unchanged.
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }

    ~Shared()
    {
        if (share)
            curl_share_cleanup(share);
    }

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self)
    {
        static_cast<Shared*>(self)->locks[data].lock();
    }

    static void unlock(CURL*, curl_lock_data data, void* self) { static_cast<Shared*>(self)->locks[data].unlock(); }
};

namespace {

// What the write callback needs for one streamed transfer.
struct Transfer {
    CURL* handle = nullptr;
    const HeadHandler* on_head = nullptr;
    const BlockHandler* on_block = nullptr;
    bool head_sent = false;
    bool stopped = false;
    // A handler's exception, carried past libcurl's C frames and thrown again after them.
    std::exception_ptr thrown;

    long status() const
    {
        long code = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
        return code;
    }

    std::optional<uint64_t> content_length() const
    {
        // libcurl reports -1 when the length is unknown, which becomes nullopt; a known length of
        // 0 stays 0.
        curl_off_t length = -1;
        if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0)
            return std::nullopt;
        return uint64_t(length);
    }

    // Only the final response reaches the write callback (bodies of followed redirects are
    // skipped by libcurl), so its status and length are the ones the caller sees.
    void send_head()
    {
        if (head_sent)
            return;
        // Set before the handler runs, so a handler that throws is not called a second time.
        head_sent = true;
        if (*on_head)
            (*on_head)(status(), content_length());
    }
};

// Called by libcurl for each block of the body. Returning CURL_WRITEFUNC_ERROR aborts the transfer
// with CURLE_WRITE_ERROR; the flag or the exception kept in the Transfer tells get_stream why.
size_t write_block(char* data, size_t size, size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    size_t bytes = size * count;
    try {
        transfer.send_head();
        if (!(*transfer.on_block)(std::string_view(data, bytes))) {
            transfer.stopped = true;
            return CURL_WRITEFUNC_ERROR;
        }
    } catch (...) {
        transfer.thrown = std::current_exception();
        return CURL_WRITEFUNC_ERROR;
    }
    return bytes;
}

} // namespace

HttpClient::HttpClient(std::vector<NameOverride> overrides)
    : m_overrides(std::move(overrides)), m_shared(std::make_unique<Shared>())
{
}

HttpClient::~HttpClient() = default;
// The source of a move is left without its Shared object, which get_stream reads unchecked, so it
// may only be destroyed or assigned to.
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;

Result<StreamEnd> HttpClient::get_stream(
    const std::string& url, const RequestOptions& options, const HeadHandler& on_head, const BlockHandler& on_block)
{
    EasyHandle easy(m_overrides);
    if (!easy)
        return fail(curl_easy_strerror(CURLE_FAILED_INIT), curl_error_cause(CURLE_FAILED_INIT));
    CURL* handle = easy.get();
    if (m_shared->share)
        curl_easy_setopt(handle, CURLOPT_SHARE, m_shared->share);

    HeaderList headers;
    for (auto& line : options.headers)
        headers.add(line);
    if (headers.get())
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, long(options.total_timeout.count()));

    Transfer transfer{handle, &on_head, &on_block, false, false, nullptr};
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, write_block);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);

    CURLcode code = curl_easy_perform(handle);
    if (transfer.thrown)
        std::rethrow_exception(transfer.thrown);
    if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && transfer.stopped))
        return fail(easy.error_text(code), curl_error_cause(code));
    transfer.send_head();
    return StreamEnd{transfer.status(), transfer.content_length(), transfer.stopped};
}

Result<Response> HttpClient::get(const std::string& url, const RequestOptions& options)
{
    Response response;
    bool too_long = false;
    auto on_head = [&](long status, std::optional<uint64_t> length) {
        response.status = status;
        response.content_length = length;
    };
    auto on_block = [&](std::string_view block) {
        if (block.size() > options.max_body - response.body.size()) {
            too_long = true;
            return false;
        }
        response.body.append(block);
        return true;
    };
    auto end = TRY(get_stream(url, options, on_head, on_block));
    if (too_long)
        return fail(curl_easy_strerror(CURLE_FILESIZE_EXCEEDED), curl_error_cause(CURLE_FILESIZE_EXCEEDED));
    response.status = end.status;
    response.content_length = end.content_length;
    return response;
}

} // namespace velmora::net
