#include "support/json_file.h"

#include <system_error>

#include "base/texts.h"
#include "platform/files.h"

namespace velmora {

std::optional<Json> read_json_file(const std::filesystem::path& path)
{
    auto bytes = platform::read_text_file(path);
    if (!bytes)
        return std::nullopt;
    auto value = parse_json(*bytes);
    if (!value)
        return std::nullopt;
    return std::move(*value);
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
