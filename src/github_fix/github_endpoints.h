#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace velmora {

// Where the repair looks: the build settings, each overridable by its VELMORA_* variable.
struct GithubEndpoints {
    std::string host; // the website host H
    uint16_t port = 443; // port of the probe requests
    std::string doh_ali; // resolver URLs, without the query
    std::string doh_tencent;

    // "https://H", with ":PORT" when the port is not 443.
    std::string probe_url() const;
    // A resolver URL with "?name=H&type=A" appended.
    std::string doh_query(const std::string& resolver) const;
    // The names the hosts block pins, in block order: H, api.H, codeload.H, www.H.
    std::array<std::string, 4> pinned_hosts() const;
};

GithubEndpoints github_endpoints();

} // namespace velmora
