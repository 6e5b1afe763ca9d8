/*
 * Reads and writes whole JSON files and sets aside those that could not be read. Reading gives
 * nullopt for a missing file and a damaged one alike, so keep_unreadable_copy looks for itself
 * whether something is there. It must run before write_json_file, which replaces what the path
 * held.
 */
#include "support/json_file.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "base/texts.h"
#include "platform/files.h"
#include "platform/path_text.h"
#include "support/time.h"

namespace velmora {

std::optional<Json> read_json_file(const std::filesystem::path& path)
{
    auto bytes = platform::read_text_file(path);
    if (!bytes)
        return std::nullopt;
    auto value = parse_json(*bytes);
    if (!value)
        return std::nullopt;
    // A file holding just null comes back as a null Json, not as nullopt.
    return std::move(*value);
}

Result<void> write_json_file(const std::filesystem::path& path, const Json& value)
{
    auto written = platform::replace_file(path, dump_indented(value));
    if (!written)
        return fail(texts::write_file_failed, written.error().text);
    return {};
}

namespace {

constexpr size_t kept_bad_copies = 3;

// "YYYY-MM-DDTHH:MM:SSZ" as "YYYYMMDD-HHMMSS".
std::string bad_copy_stamp()
{
    // Digits are kept, T becomes a dash and the rest is dropped, so "T07:08:09Z" gives "-070809".
    std::string stamp;
    for (char c : format_utc_timestamp(unix_now())) {
        if (c == 'T')
            stamp += '-';
        else if (c >= '0' && c <= '9')
            stamp += c;
    }
    return stamp;
}

} // namespace

void keep_unreadable_copy(const std::filesystem::path& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is gone counts as there too.
    if (!fs::exists(fs::symlink_status(path, ec)))
        return;
    auto folder = path.parent_path();
    std::string prefix = platform::path_text(path.filename()) + ".bad-";
    // Two bad files within one second keep both, the later with a number.
    std::string stamp = bad_copy_stamp();
    fs::path copy = folder / platform::path_from_utf8(prefix + stamp);
    for (int n = 2; fs::exists(fs::symlink_status(copy, ec)) && n < 10; ++n)
        copy = folder / platform::path_from_utf8(prefix + stamp + "-" + std::to_string(n));
    fs::rename(path, copy, ec);
    // If the move failed, the older copies are left alone.
    if (ec)
        return;

    std::vector<fs::path> copies;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (platform::path_text(it->path().filename()).starts_with(prefix))
            copies.push_back(it->path());
    }
    if (copies.size() <= kept_bad_copies)
        return;
    // The stamp makes the name order the age order, newest last.
    std::sort(copies.begin(), copies.end());
    // With five copies, i takes 0 and 1, so the two oldest go and three stay.
    for (size_t i = 0; i + kept_bad_copies < copies.size(); ++i)
        fs::remove(copies[i], ec);
}

Result<void> create_folder(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // An existing folder is a success: create_directories then returns false but leaves ec clear.
    if (ec)
        return fail(texts::create_folder_failed, platform::error_code_text(ec));
    return {};
}

} // namespace velmora
