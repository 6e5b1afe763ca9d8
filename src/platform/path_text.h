#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Paths and the program's UTF-8 text. On Windows std::filesystem turns narrow text into a path,
// and a path into narrow text, through the ANSI code page, so every crossing goes through these.
namespace velmora::platform {

// Invalid UTF-8 becomes U+FFFD on Windows; on Linux the bytes are the path.
std::filesystem::path path_from_utf8(std::string_view text);

// The path as UTF-8 on Windows (unpaired surrogates become U+FFFD); on Linux its bytes as they
// are, which the caller makes valid where it must.
std::string path_text(const std::filesystem::path& path);

// False for a name that the file system would read as more than the name of one entry: on Windows
// one with a colon ("C:x" stands for a folder on drive C, "x:y" for a stream of the file x).
// Always true on Linux.
bool is_plain_name(std::string_view name);

// True where the file system reads names as Windows does: trailing dots and blanks dropped from a
// path's last name, and CON, AUX and the other device names (also before an extension) taken as
// devices.
bool windows_names();

} // namespace velmora::platform
