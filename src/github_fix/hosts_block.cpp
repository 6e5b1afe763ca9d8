#include "github_fix/hosts_block.h"

#include <vector>

#include "platform/name_lookup.h"

namespace velmora {

namespace {

// Unicode white space in UTF-8: people edit hosts files by hand, with whatever spaces their
// keyboard makes (an input method's full-width space included).
constexpr std::string_view white_space[]
    = {"\t", "\n", "\v", "\f", "\r", " ", "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
        "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
        "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};

size_t space_at_start(std::string_view s)
{
    for (auto w : white_space) {
        if (s.starts_with(w))
            return w.size();
    }
    return 0;
}

size_t space_at_end(std::string_view s)
{
    for (auto w : white_space) {
        if (s.ends_with(w))
            return w.size();
    }
    return 0;
}

std::string_view trim_space(std::string_view s)
{
    while (size_t n = space_at_start(s))
        s.remove_prefix(n);
    while (size_t n = space_at_end(s))
        s.remove_suffix(n);
    return s;
}

std::string_view first_word(std::string_view line)
{
    line = trim_space(line);
    for (size_t at = 0; at < line.size(); ++at) {
        if (space_at_start(line.substr(at)))
            return line.substr(0, at);
    }
    return line;
}

std::vector<std::string_view> split_lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (end != std::string_view::npos && line.ends_with('\r'))
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

} // namespace

HostsSplit split_hosts_text(std::string_view text)
{
    HostsSplit out;
    bool inside = false;
    for (auto line : split_lines(text)) {
        auto trimmed = trim_space(line);
        if (trimmed == hosts_begin_marker) {
            inside = true;
        } else if (trimmed == hosts_end_marker) {
            inside = false;
        } else if (!inside) {
            out.remaining.append(line);
            out.remaining.append("\r\n");
        } else if (!out.address) {
            auto word = first_word(line);
            if (platform::is_ip_address(word))
                out.address = std::string(word);
        }
    }
    return out;
}

std::string hosts_block(std::string_view address, const GithubEndpoints& endpoints)
{
    std::string block(hosts_begin_marker);
    block += "\r\n";
    for (auto& host : endpoints.pinned_hosts()) {
        block.append(address);
        block += ' ';
        block += host;
        block += "\r\n";
    }
    block.append(hosts_end_marker);
    block += "\r\n";
    return block;
}

} // namespace velmora
