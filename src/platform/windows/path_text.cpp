#include "platform/path_text.h"

#include "platform/windows/wide_text.h"

namespace velmora::platform {

std::filesystem::path path_from_utf8(std::string_view text) { return std::filesystem::path(widen(text)); }

std::string path_text(const std::filesystem::path& path) { return narrow(path.native()); }

// A colon can mark a drive (C:x) or an alternate data stream (a.txt:b).
bool is_plain_name(std::string_view name) { return name.find(':') == std::string_view::npos; }

bool windows_names() { return true; }

} // namespace velmora::platform
