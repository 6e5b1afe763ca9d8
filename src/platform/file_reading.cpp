/*
 * Forwards to read_regular_file and turns any error into nullopt, dropping the error's
 * description.
 */
#include "platform/files.h"

namespace velmora::platform {

std::optional<std::string> read_text_file(const std::filesystem::path& path)
{
    auto bytes = read_regular_file(path);
    if (!bytes)
        return std::nullopt;
    return std::move(*bytes);
}

} // namespace velmora::platform
