/*
 * Checks the conversions between UTF-16 and UTF-8 and the texts made from Windows error codes.
 * Malformed input is expected to become U+FFFD rather than to fail, and an error code without a
 * system text falls back to a fixed prefix and its number.
 */
#include "windows/windows_test_support.h"

#include "base/texts.h"

namespace velmora::testing {

using platform::is_valid_utf16;
using platform::windows_error_text;

TEST_CASE("UTF-16 and UTF-8 meet at the API boundary, unpaired surrogates replaced")
{
    CHECK(narrow(L"Liros工作室 \U0001F600") == "Liros工作室 \xF0\x9F\x98\x80");
    // The literal is split because a hex escape takes every hex digit after it: written as one
    // piece, the "b" would become part of the escape.
    CHECK(narrow(std::wstring(L"a\xD800"
                              L"b"))
        == "a\xEF\xBF\xBD"
           "b");
    CHECK(narrow(std::wstring(L"\xDC00")) == "\xEF\xBF\xBD");
    CHECK(widen("选择 \xF0\x9F\x98\x80") == L"选择 \U0001F600");
    CHECK(widen("bad \xFF byte") == L"bad \xFFFD byte");
    CHECK(is_valid_utf16(L"工作室 \U0001F600"));
    CHECK_FALSE(is_valid_utf16(std::wstring(L"x\xD800")));
    CHECK_FALSE(is_valid_utf16(std::wstring(L"\xDC00y")));
}

TEST_CASE("system error texts come from FormatMessageW as one clean UTF-8 line")
{
    for (DWORD code : {DWORD(ERROR_FILE_NOT_FOUND), DWORD(ERROR_ACCESS_DENIED), DWORD(ERROR_PATH_NOT_FOUND)}) {
        auto text = windows_error_text(code);
        CAPTURE(code);
        CAPTURE(text);
        CHECK_FALSE(text.empty());
        CHECK(text.find_first_of("\r\n") == std::string::npos);
        CHECK(text.back() != ' ');
        // The fallback prefix must be absent, which shows that the text came from the system.
        CHECK(text.find(texts::windows_error_code) == std::string::npos);
    }
    CHECK(windows_error_text(ERROR_FILE_NOT_FOUND) != windows_error_text(ERROR_ACCESS_DENIED));
}

TEST_CASE("a code the system cannot describe is named by its number")
{
    // The number follows the prefix in decimal: 0x2ABCDEF appears as 44813807.
    CHECK(windows_error_text(0x2ABCDEF) == std::string(texts::windows_error_code) + std::to_string(0x2ABCDEF));
}

TEST_CASE("a translated system text keeps its letters")
{
    // Asked for in Simplified Chinese where the system has that language; otherwise the text is
    // whatever the system's own language gives, and only its form is checked.
    wchar_t* buffer = nullptr;
    DWORD length
        = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, ERROR_FILE_NOT_FOUND, MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED),
            reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0) {
        MESSAGE("no Chinese system texts here");
        return;
    }
    // The length leaves out the terminator, and the text has to be copied before LocalFree
    // releases the buffer that FormatMessageW allocated.
    std::wstring raw(buffer, length);
    LocalFree(buffer);
    auto text = narrow(raw);
    // Comparing after the way back to UTF-16 shows a lost or replaced letter in whatever language
    // the text is.
    CHECK(widen(text) == raw);
}

} // namespace velmora::testing
