#include "platform/path_text.h"

namespace velmora::platform {

std::filesystem::path path_from_utf8(std::string_view text) { return std::filesystem::path(text); }

std::string path_text(const std::filesystem::path& path) { return path.native(); }

bool is_plain_name(std::string_view) { return true; }

bool windows_names() { return false; }

} // namespace velmora::platform
