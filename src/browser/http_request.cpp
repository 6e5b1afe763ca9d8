#include "browser/http_request.h"

#include <charconv>

namespace velmora::browser {

namespace {

constexpr HeadRefusal bad_request{400, "Bad Request"};
constexpr size_t max_headers = 64;

bool is_token_char(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text) {
        if (!is_token_char(c))
            return false;
    }
    return true;
}

// Visible ASCII, space and tab: header values with control characters or bytes beyond ASCII are
// not ours to interpret.
bool is_field_value(std::string_view text)
{
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte != '\t' && (byte < 0x20 || byte >= 0x7f))
            return false;
    }
    return true;
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::string lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return out;
}

} // namespace

std::optional<std::string_view> HttpRequest::header(std::string_view name) const
{
    for (auto& [key, value] : headers) {
        if (key == name)
            return std::string_view(value);
    }
    return std::nullopt;
}

std::variant<HttpRequest, HeadRefusal> parse_request_head(std::string_view head)
{
    HttpRequest request;
    size_t end = head.find("\r\n");
    std::string_view line = head.substr(0, end);
    head = end == std::string_view::npos ? std::string_view() : head.substr(end + 2);

    size_t first = line.find(' ');
    size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos)
        return bad_request;
    std::string_view method = line.substr(0, first);
    std::string_view target = line.substr(first + 1, second - first - 1);
    std::string_view version = line.substr(second + 1);
    if (!is_token(method) || target.empty() || !is_field_value(target) || target.find('\t') != std::string_view::npos)
        return bad_request;
    if (version != "HTTP/1.1")
        return HeadRefusal{505, "HTTP Version Not Supported"};
    request.method = std::string(method);
    request.target = std::string(target);

    while (!head.empty()) {
        end = head.find("\r\n");
        line = head.substr(0, end);
        head = end == std::string_view::npos ? std::string_view() : head.substr(end + 2);
        // Folded lines are obsolete, and a bare LF or CR inside a line is how requests are smuggled.
        if (line.empty() || line.front() == ' ' || line.front() == '\t' || line.find('\n') != std::string_view::npos
            || line.find('\r') != std::string_view::npos)
            return bad_request;
        size_t colon = line.find(':');
        if (colon == std::string_view::npos || !is_token(line.substr(0, colon)))
            return bad_request;
        std::string name = lower(line.substr(0, colon));
        std::string_view value = trim(line.substr(colon + 1));
        if (!is_field_value(value))
            return bad_request;
        if (name == "transfer-encoding")
            return bad_request;
        if ((name == "host" || name == "content-length" || name == "origin" || name == "x-velmora-token")
            && request.header(name))
            return bad_request;
        if (name == "content-length") {
            auto [stop, error] = std::from_chars(value.data(), value.data() + value.size(), request.content_length);
            if (value.empty() || error != std::errc() || stop != value.data() + value.size())
                return bad_request;
        }
        if (request.headers.size() == max_headers)
            return HeadRefusal{431, "Request Header Fields Too Large"};
        request.headers.emplace_back(std::move(name), std::string(value));
    }
    if (!request.header("host"))
        return bad_request;
    return request;
}

} // namespace velmora::browser
