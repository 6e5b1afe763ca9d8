#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "github_fix/github_endpoints.h"

namespace velmora {

inline constexpr std::string_view hosts_begin_marker = "# Velmora GitHub Begin";
inline constexpr std::string_view hosts_end_marker = "# Velmora GitHub End";

struct HostsSplit {
    std::string remaining; // every line outside our blocks, each ended by CR LF
    std::optional<std::string> address; // from the first address line of the first block
};

// Takes our blocks out of a hosts text. Lines are split at LF (a CR before it belongs to the line
// ending); a line counts as a marker when it equals one once white space is trimmed at both ends.
// A begin marker without an end marker takes everything after it.
HostsSplit split_hosts_text(std::string_view text);

// The six CR LF lines that pin every host of `endpoints` to `address`, framed by the markers.
std::string hosts_block(std::string_view address, const GithubEndpoints& endpoints);

} // namespace velmora
