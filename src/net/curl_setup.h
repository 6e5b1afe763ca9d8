#pragma once

// Shared by the HTTP code of src/net only: the options every request of the program carries.

#include <cstdint>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "net/name_override.h"

namespace velmora::net {

inline constexpr const char* user_agent = "Velmora/1.0";
inline constexpr long max_redirects = 10;

// libcurl's global set-up, once per process.
void global_curl_init();

// Owns an easy handle with the common options applied: user agent, redirects (at most 10, only to
// http and https), TLS verification with the system's CAs plus VELMORA_CA_FILE, no signals, the
// proxy variables of the environment, and the error buffer.
class EasyHandle {
public:
    explicit EasyHandle(const std::vector<NameOverride>& overrides = {});
    ~EasyHandle();
    EasyHandle(const EasyHandle&) = delete;
    EasyHandle& operator=(const EasyHandle&) = delete;

    CURL* get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }

    // libcurl's own description of a failed transfer: the detailed message when it gave one.
    std::string error_text(CURLcode code) const;

private:
    CURL* m_handle = nullptr;
    curl_slist* m_resolve = nullptr;
    char m_error[CURL_ERROR_SIZE] = {};
};

// A header list owned for the life of one request.
class HeaderList {
public:
    HeaderList() = default;
    ~HeaderList();
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;

    void add(const std::string& line);
    curl_slist* get() const { return m_list; }

private:
    curl_slist* m_list = nullptr;
};

} // namespace velmora::net
