#pragma once

#include <string_view>

namespace velmora::platform {

// Writes every byte to `fd`, through short writes and interrupted calls; false with errno set
// by the failing write.
bool write_all(int fd, std::string_view bytes);

} // namespace velmora::platform
