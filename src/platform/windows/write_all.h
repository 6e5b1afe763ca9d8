#pragma once

#include <string_view>
#include <windows.h>

namespace velmora::platform {

// Writes every byte to `file` in pieces WriteFile accepts; false with GetLastError() set by the
// failing write.
bool write_all(HANDLE file, std::string_view bytes);

} // namespace velmora::platform
