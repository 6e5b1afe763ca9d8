#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::page {

// No frames, plugins, base or forms: the bridge's message handler answers any frame of our origin,
// so the page may not make one.
inline constexpr std::string_view content_security_policy
    = "default-src 'self'; img-src 'self' asset: data:; style-src 'self' 'unsafe-inline'; script-src 'self'; "
      "frame-src 'none'; child-src 'none'; object-src 'none'; base-uri 'none'; form-action 'none'";

// What the app's scheme answers to one request of our own view.
struct PageResponse {
    int status = 200;
    std::string reason;
    // Content-Type among them: WebKit applies the policy and the type only from the headers.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// The answer to `method` on the decoded request `path`: the embedded file, or an error status.
PageResponse answer_page_request(std::string_view method, std::string_view path);

} // namespace velmora::page
