/*
 * Collects the host, port and resolver URLs the repair works with and derives URLs and host names
 * from them. github_endpoints reads the environment anew on each call, so a caller should pass one
 * result through all its steps.
 */
#include "github_fix/github_endpoints.h"

#include <charconv>

#include "platform/paths.h"
#include "settings/build_settings.h"

namespace velmora {

namespace {

std::string setting(const char* variable, const char* built_in)
{
    // A variable that is set but empty counts as not set.
    if (auto value = platform::environment(variable); value && !value->empty())
        return *value;
    return built_in;
}

// A port that is not a number from 1 to 65535 falls back to 443.
uint16_t parse_port(const std::string& text)
{
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is not a digit, so "443x" is caught by `end`.
    // "70000" parses but exceeds the range, and empty text fails in `ec`.
    if (ec != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535)
        return 443;
    return uint16_t(value);
}

} // namespace

std::string GithubEndpoints::probe_url() const
{
    if (port == 443)
        return "https://" + host;
    return "https://" + host + ":" + std::to_string(port);
}

std::string GithubEndpoints::doh_query(const std::string& resolver) const
{
    // The "?" is added unconditionally, so the resolver URL must not carry a query of its own.
    return resolver + "?name=" + host + "&type=A";
}

std::array<std::string, 4> GithubEndpoints::pinned_hosts() const
{
    // These names are both written into the block and used to recognise its stray lines, so a name
    // removed here is no longer cleaned up in older files.
    return {host, "api." + host, "codeload." + host, "www." + host};
}

GithubEndpoints github_endpoints()
{
    GithubEndpoints e;
    e.host = setting("VELMORA_GITHUB_HOST", build::github_host);
    e.port = parse_port(setting("VELMORA_PROBE_PORT", build::probe_port));
    e.doh_ali = setting("VELMORA_DOH_ALI", build::doh_ali);
    e.doh_tencent = setting("VELMORA_DOH_TENCENT", build::doh_tencent);
    return e;
}

} // namespace velmora
