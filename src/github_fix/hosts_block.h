#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "github_fix/github_endpoints.h"

namespace velmora {

inline constexpr std::string_view hosts_begin_marker = "# Velmora GitHub Begin";
inline constexpr std::string_view hosts_end_marker = "# Velmora GitHub End";

// How the lines the repair writes end: CR LF always, or LF when every line of the file ends in LF
// (a Unix hosts file stays a Unix file).
enum class HostsLineEnds { crlf, lf_when_the_file_has_lf };

// How a hosts file stores its text, kept on every rewrite: any bytes (the user's ANSI or GBK
// comments included) with an optional UTF-8 byte-order mark, or UTF-16 LE behind its mark.
struct HostsEncoding {
    std::string_view mark;
    bool utf16 = false;
    std::string_view line_end = "\r\n";
};

struct HostsSplit {
    HostsEncoding encoding;
    // The file without our blocks, in its own encoding: the mark, then every other line byte for
    // byte, each ended by the encoding's line end.
    std::string remaining;
    std::optional<std::string> address; // from the first address line of the first block
};

// Takes our blocks out of a hosts file. Lines are split at LF (a CR before it belongs to the line
// ending); a line counts as a marker when it equals one once white space is trimmed at both ends,
// also right after the byte-order mark. A begin marker with no end marker before the next begin
// marker takes only itself and the lines right after it that pin `endpoints`' hosts.
// Nothing for a file that holds NUL bytes without the UTF-16 LE mark, or one with the mark and an
// odd number of bytes: no text we could rewrite.
std::optional<HostsSplit> split_hosts_file(
    std::string_view bytes, const GithubEndpoints& endpoints, HostsLineEnds line_ends);

// The six lines that pin every host of `endpoints` to `address`, framed by the markers, each ended
// by `line_end`.
std::string hosts_block(std::string_view address, const GithubEndpoints& endpoints, std::string_view line_end = "\r\n");

// The remaining file followed by the block for `address`, both in the file's encoding.
std::string hosts_file_with_block(const HostsSplit& split, std::string_view address, const GithubEndpoints& endpoints);

} // namespace velmora
