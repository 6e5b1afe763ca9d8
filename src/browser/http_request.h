#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace velmora::browser {

// The head of one HTTP/1.1 request, as read by the strict parser below.
struct HttpRequest {
    std::string method;
    std::string target; // the request target as sent, origin form ("/path")
    std::vector<std::pair<std::string, std::string>> headers; // names in lower case
    size_t content_length = 0;

    // The value of the one header of that (lower-case) name; nullopt when it is absent.
    std::optional<std::string_view> header(std::string_view name) const;
};

// Why a head was refused, with the status it is answered with.
struct HeadRefusal {
    int status;
    std::string_view reason;
};

// Reads `head`, the bytes up to and without the blank line that ends it. Only what the page and
// ordinary clients send is taken: the request line `METHOD /target HTTP/1.1`, lines ended by CR LF,
// header names of token characters, no folded lines, one Host, one Content-Length of digits, no
// Transfer-Encoding (no request body here needs chunks).
std::variant<HttpRequest, HeadRefusal> parse_request_head(std::string_view head);

} // namespace velmora::browser
