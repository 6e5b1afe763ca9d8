/*
 * Yields an executable's product version with the surrounding blanks trimmed; a version that
 * cannot be read and one that is blank both come out as nullopt.
 */
#include "base/utf8.h"
#include "local/installed_apps.h"
#include "platform/pe_version.h"

namespace velmora {

std::optional<std::string> read_product_version(const std::filesystem::path& executable)
{
    auto version = platform::read_pe_product_version(executable);
    if (!version)
        return std::nullopt;
    auto trimmed = trim(*version);
    if (trimmed.empty())
        return std::nullopt;
    return trimmed;
}

} // namespace velmora
