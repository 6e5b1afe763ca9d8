// libFuzzer target over the browser front end's HTTP request head parser: the input is the head
// as any local process may send it to the page server. A head that is taken holds only what the
// parser promises: a token method, a target without white space or line breaks, at most 64
// headers with lower-case token names and values of visible ASCII, and exactly one Host.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "browser/http_request.h"

namespace {

using namespace velmora::browser;

void require(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "http_request_fuzz: %s\n", what);
    std::abort();
}

bool only(std::string_view text, bool (*allowed)(unsigned char))
{
    for (char c : text) {
        if (!allowed(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

bool token_char(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
        || std::string_view("!#$%&'*+-.^_`|~").find(char(c)) != std::string_view::npos;
}
bool lower_token_char(unsigned char c) { return token_char(c) && !(c >= 'A' && c <= 'Z'); }
bool target_char(unsigned char c) { return c > 0x20 && c < 0x7f; }
bool value_char(unsigned char c) { return c == '\t' || (c >= 0x20 && c < 0x7f); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto parsed = parse_request_head(std::string_view(reinterpret_cast<const char*>(data), size));
    if (auto* refusal = std::get_if<HeadRefusal>(&parsed)) {
        require(refusal->status == 400 || refusal->status == 431 || refusal->status == 505, "a known refusal");
        return 0;
    }
    auto& request = std::get<HttpRequest>(parsed);
    require(!request.method.empty() && only(request.method, token_char), "a token method");
    require(!request.target.empty() && only(request.target, target_char), "a target of visible ASCII");
    require(request.headers.size() <= 64, "at most 64 headers");
    size_t hosts = 0;
    for (auto& [name, value] : request.headers) {
        require(!name.empty() && only(name, lower_token_char), "lower-case token names");
        require(only(value, value_char), "values of visible ASCII");
        hosts += name == "host";
    }
    require(hosts == 1, "one Host");
    return 0;
}
