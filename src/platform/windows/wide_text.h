#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/path_text.h"

// Text conversions at the Windows API boundary: the API speaks UTF-16, the program UTF-8.
namespace velmora::platform {

// UTF-8 to UTF-16; invalid bytes become U+FFFD.
std::wstring widen(std::string_view utf8);

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string narrow(std::wstring_view utf16);

// False when the text holds an unpaired surrogate, so it is not Unicode text.
bool is_valid_utf16(std::wstring_view utf16);

// The system's description of a Windows error code (GetLastError, LSTATUS), as UTF-8 without the
// line break the system ends it with.
std::string windows_error_text(unsigned long code);

// That description with its kind: a full disk apart from every other file error.
Error windows_error(unsigned long code);

} // namespace velmora::platform
