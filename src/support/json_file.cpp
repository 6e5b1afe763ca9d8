#include "support/json_file.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/file_replace.h"
#include "support/texts.h"

namespace velmora {

std::optional<std::string> read_text_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
}

std::optional<Json> read_json_file(const std::filesystem::path& path)
{
    auto bytes = read_text_file(path);
    if (!bytes)
        return std::nullopt;
    return parse_json(*bytes);
}

Result<void> write_json_file(const std::filesystem::path& path, const Json& value)
{
    auto written = platform::replace_file(path, dump_indented(value));
    if (!written)
        return fail(texts::write_file_failed, written.error().text);
    return {};
}

Result<void> create_folder(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        return fail(texts::create_folder_failed, ec.message());
    return {};
}

} // namespace velmora
