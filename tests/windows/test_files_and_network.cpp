/*
 * Exercises file replacement, limited reads, writes at offsets, the hosts file, address parsing
 * and name lookup against the running system. The file cases work in a TempFolder and compare what
 * the platform calls report with the bytes that read_bytes finds on disk. A failure is judged by
 * its error text: an exact system or fixed message where the cause is pinned down, otherwise just
 * some text.
 */
#include "windows/windows_test_support.h"

#include "base/texts.h"
#include "platform/dns_cache.h"
#include "platform/files.h"
#include "platform/hosts_file.h"
#include "platform/name_lookup.h"
#include "platform/random_access_file.h"

namespace velmora::testing {

TEST_CASE("a replaced file holds the new bytes, under any name")
{
    TempFolder temp;
    // Chinese characters and a space in the name catch a path that is narrowed to the ANSI code
    // page on its way to the system.
    auto file = temp.path() / L"设置 settings.json";
    REQUIRE(platform::replace_file(file, "first"));
    CHECK(read_bytes(file) == "first");
    std::string second(100000, 'x');
    REQUIRE(platform::replace_file(file, second));
    CHECK(read_bytes(file) == second);
    // Nothing is left behind beside it.
    CHECK(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()) == 1);

    // The parent folder does not exist, and replace_file must report that rather than create it.
    auto failed = platform::replace_file(temp.path() / L"missing" / L"x.json", "x");
    REQUIRE_FALSE(failed);
    CHECK_FALSE(failed.error().text.empty());
}

TEST_CASE("only a regular file within the limit is read")
{
    TempFolder temp;
    auto file = temp.path() / L"设置.json";
    write_bytes(file, "abc");
    // The limit is inclusive: three bytes pass with a limit of 3, and the same file fails below
    // with a limit of 2.
    auto read = platform::read_regular_file(file, 3);
    REQUIRE(read);
    CHECK(*read == "abc");

    auto too_large = platform::read_regular_file(file, 2);
    REQUIRE_FALSE(too_large);
    CHECK(too_large.error().text == platform::windows_error_text(ERROR_FILE_TOO_LARGE));
    auto folder = platform::read_regular_file(temp.path());
    REQUIRE_FALSE(folder);
    CHECK_FALSE(folder.error().text.empty());
    // A device name opens the device, not a file.
    auto device = platform::read_regular_file(L"NUL");
    REQUIRE_FALSE(device);
    CHECK(device.error().text == texts::not_regular_file);
    CHECK_FALSE(platform::read_text_file(temp.path()));
}

TEST_CASE("a file filled at offsets, out of order, reads back whole")
{
    TempFolder temp;
    auto path = temp.path() / L"下载 big.zip.part";
    using File = platform::RandomAccessFile;
    // Mode::existing must fail here, before anything has created the file.
    CHECK_FALSE(File::open(path, File::Mode::existing));
    {
        auto file = File::open(path, File::Mode::create);
        REQUIRE(file);
        REQUIRE(file->resize(10));
        CHECK(file->size().value_or(0) == 10);
        // The second half goes first: bytes 5 to 9, then 0 to 4, which together fill the ten bytes
        // set by resize.
        REQUIRE(file->write_at(5, std::string_view("56789")));
        REQUIRE(file->write_at(0, std::string_view("01234")));
    }
    auto file = File::open(path, File::Mode::existing);
    REQUIRE(file);
    char back[16] = {};
    // Asking for 16 bytes at offset 3 of a 10-byte file is a short read, not an error: 10 - 3 = 7
    // bytes arrive, and the count returned sets the length of the string compared.
    auto read = file->read_at(3, std::span<char>(back, sizeof back));
    REQUIRE(read);
    CHECK(std::string(back, *read) == "3456789");
    file->close();
    CHECK(read_bytes(path) == "0123456789");
}

TEST_CASE("the hosts file is the system's, unless VELMORA_HOSTS_FILE names another")
{
    {
        ScopedVariable unset(L"VELMORA_HOSTS_FILE", std::nullopt);
        CHECK(platform::hosts_file_path().native() == L"C:\\Windows\\System32\\drivers\\etc\\hosts");
    }
    {
        // An empty value counts as no value, so the system path is used again.
        ScopedVariable empty(L"VELMORA_HOSTS_FILE", L"");
        CHECK(platform::hosts_file_path().native() == L"C:\\Windows\\System32\\drivers\\etc\\hosts");
    }
    ScopedVariable chosen(L"VELMORA_HOSTS_FILE", L"D:\\测试\\hosts");
    CHECK(platform::hosts_file_path().native() == L"D:\\测试\\hosts");
}

TEST_CASE("the hosts file is read as bytes, or fails with the system's text")
{
    TempFolder temp;
    auto hosts = temp.path() / L"hosts";
    // The lone 0xFF is not valid UTF-8 and the lines end in CRLF, so decoding or line-end
    // translation would break the comparison.
    std::string bytes = "127.0.0.1 localhost\r\n\xFF not text\r\n";
    write_bytes(hosts, bytes);
    auto read = platform::read_hosts_file(hosts);
    REQUIRE(read);
    CHECK(*read == bytes);

    auto missing = platform::read_hosts_file(temp.path() / L"none");
    REQUIRE_FALSE(missing);
    CHECK(missing.error().text == platform::windows_error_text(ERROR_FILE_NOT_FOUND));
}

TEST_CASE("addresses are recognised in their standard forms only")
{
    struct Case {
        const char* text;
        bool address;
    } cases[] = {
        {"140.82.112.3", true},
        {"::1", true},
        {"2606:50c0:8000::153", true},
        {"1.2.3", false},
        {"1.2.3.4 ", false},
        {" 1.2.3.4", false},
        {"256.1.1.1", false},
        {"fe80::1%1", false},
        {"github.com", false},
        {"", false},
    };
    for (auto& c : cases) {
        CAPTURE(c.text);
        CHECK(platform::is_ip_address(c.text) == c.address);
    }
    CHECK_FALSE(platform::is_ip_address(std::string_view("1.2.3.4\0x", 9)));
}

TEST_CASE("the system resolver answers for the local host")
{
    auto addresses = platform::lookup_host_addresses("localhost", 443);
    REQUIRE_FALSE(addresses.empty());
    for (auto& address : addresses)
        CHECK(platform::is_ip_address(address));
}

TEST_CASE("flushing the DNS cache returns whatever ipconfig makes of it")
{
    // Wine's ipconfig refuses /flushdns; the call still returns, quietly.
    platform::flush_dns_cache();
}

} // namespace velmora::testing
