/*
 * Checks how the data and download folders are derived from environment variables, and how
 * environment turns UTF-16 values into UTF-8. Each case sets its variables through ScopedVariable
 * before asking, so the results do not depend on the account running the tests.
 */
#include "windows/windows_test_support.h"

#include "platform/paths.h"

namespace velmora::testing {

TEST_CASE("the data and download folders follow APPDATA and LOCALAPPDATA")
{
    TempFolder home;
    auto roaming = home.path() / L"李伟 Roaming";
    auto local = home.path() / L"李伟 Local";
    ScopedVariable appdata(L"APPDATA", roaming.native());
    ScopedVariable localappdata(L"LOCALAPPDATA", local.native());
    CHECK(platform::data_folder() == roaming / L"Velmora");
    CHECK(platform::download_folder() == local / L"Velmora" / L"downloads");
    CHECK(platform::environment("APPDATA") == narrow(roaming.native()));
}

TEST_CASE("without usable APPDATA and LOCALAPPDATA the folders are relative to the current one")
{
    SUBCASE("unset")
    {
        ScopedVariable appdata(L"APPDATA", std::nullopt);
        ScopedVariable localappdata(L"LOCALAPPDATA", std::nullopt);
        CHECK(platform::data_folder().native() == L".\\Velmora");
        CHECK(platform::download_folder().native() == L".\\Velmora\\downloads");
        CHECK_FALSE(platform::environment("APPDATA"));
    }
    SUBCASE("not Unicode text")
    {
        // 0xD800 and 0xDC00 are halves of a surrogate pair; alone they have no UTF-8 form. Such a
        // value is treated like an unset one, giving the same relative folders as above.
        ScopedVariable appdata(L"APPDATA", std::wstring(L"C:\\bad\xD800"));
        ScopedVariable localappdata(L"LOCALAPPDATA", std::wstring(L"C:\\bad\xDC00"));
        CHECK(platform::data_folder().native() == L".\\Velmora");
        CHECK(platform::download_folder().native() == L".\\Velmora\\downloads");
        CHECK_FALSE(platform::environment("APPDATA"));
    }
}

TEST_CASE("environment values arrive as UTF-8, long ones whole")
{
    // Each of the 5000 characters takes three bytes in UTF-8, so the result has 15000 bytes and a
    // fixed path-sized buffer would cut it.
    std::wstring long_value(5000, L'工');
    ScopedVariable variable(L"VELMORA_TEST_VALUE", long_value);
    ScopedVariable empty(L"VELMORA_TEST_EMPTY", std::wstring());
    CHECK(platform::environment("VELMORA_TEST_VALUE") == narrow(long_value));
    // Set but empty yields an empty string, while a variable that is not set yields nothing;
    // callers can tell the two apart.
    CHECK(platform::environment("VELMORA_TEST_EMPTY") == "");
    CHECK_FALSE(platform::environment("VELMORA_TEST_NOT_SET"));
}

} // namespace velmora::testing
