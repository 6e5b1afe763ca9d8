#include "platform/windows/wide_text.h"

#include <windows.h>

#include "base/texts.h"
#include "base/utf16.h"

namespace velmora::platform {

std::wstring widen(std::string_view utf8)
{
    // MultiByteToWideChar treats a zero length as an error, so empty text must not reach it.
    if (utf8.empty())
        return {};
    // The first call only measures. With an explicit length no terminator is counted or written.
    int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(size_t(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), size);
    return out;
}

namespace {

bool is_high_surrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

} // namespace

std::string narrow(std::wstring_view units)
{
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    return utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(units.data()), units.size()));
}

bool is_valid_utf16(std::wstring_view units)
{
    // A high unit followed by a low one is skipped as a pair: D83D DE00 passes, DE00 D83D fails at
    // its first unit.
    for (size_t i = 0; i < units.size(); ++i) {
        if (is_high_surrogate(units[i]) && i + 1 < units.size() && is_low_surrogate(units[i + 1]))
            ++i;
        else if (is_high_surrogate(units[i]) || is_low_surrogate(units[i]))
            return false;
    }
    return true;
}

std::string windows_error_text(unsigned long code)
{
    wchar_t* buffer = nullptr;
    // ALLOCATE_BUFFER makes the system store a pointer to its own memory, hence the cast and
    // LocalFree. For an unknown code the length is 0 and the fallback text with the number is
    // used.
    DWORD length
        = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text(buffer ? buffer : L"", length);
    if (buffer)
        LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.pop_back();
    if (text.empty())
        return texts::windows_error_code + std::to_string(code);
    return narrow(text);
}

Error windows_error(unsigned long code)
{
    bool full = code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL;
    return Error{windows_error_text(code), error_of_kind(full ? ErrorKind::disk_full : ErrorKind::file)};
}

} // namespace velmora::platform
