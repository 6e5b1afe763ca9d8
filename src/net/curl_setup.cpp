/*
 * Prepares libcurl handles that share one set of options, and owns the lists that go with them.
 * Constructing an EasyHandle runs the global set-up on first use, creates the handle and applies
 * the options and name overrides. Creation can fail, so callers test the handle before using it.
 */
#include "net/curl_setup.h"

#include <mutex>

#include "platform/paths.h"

namespace velmora::net {

namespace {

// Builds libcurl's HOST:PORT:ADDRESS form. An IPv6 address is put in brackets to keep its colons
// apart from the separators, as in "host:443:[::1]".
std::string resolve_entry(const NameOverride& o)
{
    bool v6 = o.address.find(':') != std::string::npos;
    return o.host + ":" + std::to_string(o.port) + ":" + (v6 ? "[" + o.address + "]" : o.address);
}

} // namespace

void global_curl_init()
{
    static std::once_flag once;
    // call_once makes threads that arrive together wait until the one set-up has finished.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

EasyHandle::EasyHandle(const std::vector<NameOverride>& overrides)
{
    global_curl_init();
    m_handle = curl_easy_init();
    if (!m_handle)
        return;
    curl_easy_setopt(m_handle, CURLOPT_USERAGENT, user_agent);
    // Keeps libcurl from using signals for timeouts, which would be unsafe in a program with
    // several threads.
    curl_easy_setopt(m_handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(m_handle, CURLOPT_MAXREDIRS, max_redirects);
    curl_easy_setopt(m_handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(m_handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // libcurl keeps this pointer and writes into the member during transfers, one reason the
    // object must stay at its address.
    curl_easy_setopt(m_handle, CURLOPT_ERRORBUFFER, m_error);
    // An extra CA bundle, trusted beside the system's CA folder, which setting a bundle would
    // otherwise drop. Schannel has no such folder: there the bundle's roots are the only ones.
    if (auto extra = platform::environment("VELMORA_CA_FILE"); extra && !extra->empty()) {
        curl_easy_setopt(m_handle, CURLOPT_CAINFO, extra->c_str());
        if (auto folder = platform::system_ca_folder())
            curl_easy_setopt(m_handle, CURLOPT_CAPATH, folder->c_str());
    }
    for (auto& o : overrides)
        m_resolve = curl_slist_append(m_resolve, resolve_entry(o).c_str());
    // The list is not copied by libcurl, so it is freed only in the destructor, after the handle
    // is gone.
    if (m_resolve)
        curl_easy_setopt(m_handle, CURLOPT_RESOLVE, m_resolve);
}

EasyHandle::~EasyHandle()
{
    if (m_handle)
        curl_easy_cleanup(m_handle);
    curl_slist_free_all(m_resolve);
}

std::string EasyHandle::error_text(CURLcode code) const
{
    if (m_error[0] != '\0')
        return m_error;
    return curl_easy_strerror(code);
}

HeaderList::~HeaderList() { curl_slist_free_all(m_list); }

void HeaderList::add(const std::string& line) { m_list = curl_slist_append(m_list, line.c_str()); }

} // namespace velmora::net
