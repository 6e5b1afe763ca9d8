/*
 * Joins arguments into one string that Windows parsers split back into the same arguments.
 * command_line passes each one through quote_argument.
 */
#include "platform/windows/command_line.h"

namespace velmora::platform {

std::wstring quote_argument(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a quote follows them.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

std::wstring command_line(const std::vector<std::wstring>& arguments)
{
    std::wstring out;
    for (auto& argument : arguments) {
        // Empty only before the first argument, as even an empty one adds two quotes.
        if (!out.empty())
            out += L' ';
        out += quote_argument(argument);
    }
    return out;
}

} // namespace velmora::platform
