#include "github_fix/hosts_block.h"

#include <vector>

#include "base/ascii_case.h"
#include "base/utf16.h"
#include "base/utf8.h"
#include "platform/name_lookup.h"

namespace velmora {

namespace {

// Unicode white space in UTF-8: people edit hosts files by hand, with whatever spaces their
// keyboard makes (an input method's full-width space included).
constexpr std::string_view white_space[]
    = {"\t", "\n", "\v", "\f", "\r", " ", "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
        "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
        "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};

// Gives the byte length of the white-space character found, 0 for none, so callers can use it both
// as a condition and as the amount to cut.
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
    // Steps by bytes, not characters. That holds in valid UTF-8, because each white-space entry
    // begins with an ASCII or lead byte and cannot match in the middle of another character.
    for (size_t at = 0; at < line.size(); ++at) {
        if (space_at_start(line.substr(at)))
            return line.substr(0, at);
    }
    return line;
}

constexpr std::string_view utf8_mark = "\xEF\xBB\xBF";
constexpr std::string_view utf16le_mark = "\xFF\xFE";

std::vector<std::string_view> words(std::string_view line)
{
    std::vector<std::string_view> out;
    // After trimming, a line that is not empty starts with a word of at least one byte, so each
    // pass shortens it and the loop ends.
    for (line = trim_space(line); !line.empty(); line = trim_space(line)) {
        auto word = first_word(line);
        out.push_back(word);
        line.remove_prefix(word.size());
    }
    return out;
}

// An address followed by one or more of the hosts our block pins, and nothing else: a line of a
// block whose end marker was lost.
bool pins_our_hosts(std::string_view line, const std::array<std::string, 4>& hosts)
{
    auto found = words(line);
    // A lone address is not a pin. An address followed by github.com and a host of the user's is
    // not ours either, so that line stays whole.
    if (found.size() < 2 || !platform::is_ip_address(found[0]))
        return false;
    for (size_t i = 1; i < found.size(); ++i) {
        bool ours = false;
        for (auto& host : hosts)
            ours = ours || equals_ignoring_ascii_case(found[i], host);
        if (!ours)
            return false;
    }
    return true;
}

// `raw` points into the caller's bytes, which must outlive the line. Kept lines are copied from
// `raw`, so text that does not decode cleanly still goes back unchanged.
struct Line {
    std::string_view raw; // the line's bytes in the file's encoding, without its line ending
    std::string text; // as UTF-8, for finding markers and addresses
    bool crlf = false;
};

std::vector<Line> split_byte_lines(std::string_view body)
{
    std::vector<Line> lines;
    while (!body.empty()) {
        size_t end = body.find('\n');
        // With no "\n" left, `end` is npos and the line takes the whole rest. "a\r\nb" gives "a"
        // with crlf set and "b" without; a final "\n" adds no empty line.
        Line line{body.substr(0, end), {}, false};
        if (end != std::string_view::npos && line.raw.ends_with('\r')) {
            line.raw.remove_suffix(1);
            line.crlf = true;
        }
        line.text = std::string(line.raw);
        lines.push_back(std::move(line));
        if (end == std::string_view::npos)
            break;
        body.remove_prefix(end + 1);
    }
    return lines;
}

char16_t unit_at(std::string_view body, size_t at)
{
    // Low byte first. The casts to uint8_t keep bytes above 0x7F from being sign-extended into the
    // other half. The caller makes sure that at + 1 is inside the body.
    return char16_t(uint8_t(body[at]) | (uint8_t(body[at + 1]) << 8));
}

// The same over UTF-16 LE code units (an even number of bytes).
std::vector<Line> split_utf16_lines(std::string_view body)
{
    std::vector<Line> lines;
    auto add = [&](size_t start, size_t end, bool ended) {
        Line line{body.substr(start, end - start), {}, false};
        // A "\r" counts as part of the line ending only when a "\n" followed it; at the end of an
        // unfinished last line it stays in the text.
        if (ended && line.raw.size() >= 2 && unit_at(line.raw, line.raw.size() - 2) == u'\r') {
            line.raw.remove_suffix(2);
            line.crlf = true;
        }
        std::u16string units;
        for (size_t at = 0; at + 1 < line.raw.size(); at += 2)
            units += unit_at(line.raw, at);
        line.text = utf16_to_utf8(units);
        lines.push_back(std::move(line));
    };
    size_t start = 0;
    // Steps by whole units, because a byte 0x0A can be half of another character: U+0A05 is no
    // line end.
    for (size_t at = 0; at + 1 < body.size(); at += 2) {
        if (unit_at(body, at) == u'\n') {
            add(start, at, true);
            start = at + 2;
        }
    }
    if (start < body.size())
        add(start, body.size(), false);
    return lines;
}

// Text the repair writes (markers, addresses, host names, line ends) in the file's encoding.
std::string encoded(std::string_view utf8, const HostsEncoding& encoding)
{
    if (!encoding.utf16)
        return std::string(utf8);
    std::string out;
    auto put = [&](char16_t unit) {
        out += char(unit & 0xFF);
        out += char(unit >> 8);
    };
    while (!utf8.empty()) {
        auto [code, length] = next_code_point(utf8);
        utf8.remove_prefix(length);
        // Code points above U+FFFF need a surrogate pair. For U+1F600 the offset is 0xF600: its
        // upper bits, 0x3D, give 0xD83D and its lower ten, 0x200, give 0xDE00.
        if (code >= 0x10000) {
            put(char16_t(0xD800 + ((code - 0x10000) >> 10)));
            put(char16_t(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            put(char16_t(code));
        }
    }
    return out;
}

} // namespace

std::optional<HostsSplit> split_hosts_file(
    std::string_view bytes, const GithubEndpoints& endpoints, HostsLineEnds line_ends)
{
    HostsSplit out;
    if (bytes.starts_with(utf16le_mark)) {
        // Half a code unit at the end would shift every unit written after it: our block would be
        // no text, and no later repair could find it to take it out.
        if (bytes.size() % 2 != 0)
            return std::nullopt;
        out.encoding.mark = utf16le_mark;
        out.encoding.utf16 = true;
    } else if (bytes.find('\0') != std::string_view::npos) {
        return std::nullopt;
    } else if (bytes.starts_with(utf8_mark)) {
        out.encoding.mark = utf8_mark;
    }
    auto body = bytes.substr(out.encoding.mark.size());
    auto lines = out.encoding.utf16 ? split_utf16_lines(body) : split_byte_lines(body);

    // A last line that ends in CR without a line break becomes a CR LF line once the rewrite ends
    // it: the file then counts as one with CR LF lines, now and when it is read again.
    const std::string_view cr = out.encoding.utf16 ? std::string_view("\r\0", 2) : std::string_view("\r");
    bool any_crlf = false;
    for (auto& line : lines)
        any_crlf = any_crlf || line.crlf || line.raw.ends_with(cr);
    out.encoding.line_end = line_ends == HostsLineEnds::crlf || any_crlf ? "\r\n" : "\n";

    auto hosts = endpoints.pinned_hosts();
    std::vector<bool> ours(lines.size(), false);
    auto take_address = [&](const Line& line) {
        auto word = first_word(line.text);
        if (!out.address && platform::is_ip_address(word))
            out.address = std::string(word);
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        auto marker = trim_space(lines[i].text);
        if (marker == hosts_end_marker) {
            ours[i] = true;
            continue;
        }
        if (marker != hosts_begin_marker)
            continue;
        size_t end = i + 1;
        while (end < lines.size() && trim_space(lines[end].text) != hosts_end_marker
            && trim_space(lines[end].text) != hosts_begin_marker)
            ++end;
        ours[i] = true;
        if (end < lines.size() && trim_space(lines[end].text) == hosts_end_marker) {
            for (size_t j = i + 1; j <= end; ++j) {
                ours[j] = true;
                if (j < end)
                    take_address(lines[j]);
            }
            i = end;
        } else {
            // The end marker is lost: what follows is the user's again, past our own pins.
            while (i + 1 < lines.size() && pins_our_hosts(lines[i + 1].text, hosts)) {
                ++i;
                ours[i] = true;
                take_address(lines[i]);
            }
        }
    }

    out.remaining = std::string(out.encoding.mark);
    auto line_end = encoded(out.encoding.line_end, out.encoding);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (ours[i])
            continue;
        out.remaining.append(lines[i].raw);
        out.remaining.append(line_end);
    }
    return out;
}

// Builds the block as UTF-8 whatever the file uses; hosts_file_with_block converts it. Begin
// marker, one line per pinned host and end marker each finish with `line_end`.
std::string hosts_block(std::string_view address, const GithubEndpoints& endpoints, std::string_view line_end)
{
    std::string block(hosts_begin_marker);
    block += line_end;
    for (auto& host : endpoints.pinned_hosts()) {
        block.append(address);
        block += ' ';
        block += host;
        block += line_end;
    }
    block.append(hosts_end_marker);
    block += line_end;
    return block;
}

// Since `remaining` holds no earlier block, running the repair again replaces the block instead of
// adding a second one. The old block's place is not kept: the new one goes to the end.
std::string hosts_file_with_block(const HostsSplit& split, std::string_view address, const GithubEndpoints& endpoints)
{
    return split.remaining + encoded(hosts_block(address, endpoints, split.encoding.line_end), split.encoding);
}

} // namespace velmora
