#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace velmora::platform {

// The "ProductVersion" text of an executable's version resource, as UTF-8 exactly as stored
// (not trimmed). nullopt for a file that is not a Windows executable with such a resource.
std::optional<std::string> read_pe_product_version(const std::filesystem::path& executable);

} // namespace velmora::platform
