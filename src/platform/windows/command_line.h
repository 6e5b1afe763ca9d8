#pragma once

#include <string>
#include <vector>

namespace velmora::platform {

// One argument as the Windows command-line parsers (CommandLineToArgvW, the C run-time) read it
// back unchanged: quoted when it is empty or holds white space or a double quote, an embedded
// double quote escaped by a backslash, and the backslashes before a quote (or before the closing
// quote) doubled.
std::wstring quote_argument(const std::wstring& argument);

// The whole command line: each argument quoted, separated by one space.
std::wstring command_line(const std::vector<std::wstring>& arguments);

} // namespace velmora::platform
