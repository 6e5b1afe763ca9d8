#pragma once

#include <filesystem>
#include <string_view>

namespace velmora::platform {

// `relative` ("/"-separated) below `root` the way Wine finds a Windows path on a Unix disk: each
// component as written when it exists, else the first entry of its folder whose name is the same
// without regard to letter case (Unicode, one code point at a time). From the first component
// that is not there at all, the rest is kept as written.
std::filesystem::path resolve_ignoring_case(const std::filesystem::path& root, std::string_view relative);

} // namespace velmora::platform
