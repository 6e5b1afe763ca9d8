#include <gtest/gtest.h>
#include <thread>

#include "local/installed_apps.h"
#include "local/installed_records.h"
#include "local/local_fixture.h"
#include "platform/pe_fixture.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace velmora::test;

const std::vector<std::pair<std::string, std::string>> products
    = {{"fooedit", "Foo Editor"}, {"barpaint", "Bar Paint"}};

TEST(InstalledList, EmptyWithoutRecordsOrCatalog)
{
    TempHome home;
    write_system_reg(home, {{"x", {{"DisplayName", "Foo Editor"}}}});
    EXPECT_EQ(call("list_installed"), "[]");
}

TEST(InstalledList, MatchingRulesViewsAndOrder)
{
    TempHome home;
    write_catalog_cache(home,
        {{"fooedit", "Foo Editor"}, {"barpaint", "Bar Paint"}, {"zed", "Zed Alpha"}, {"Beta", "Beta Tool"},
            {"quux", "Quux"}});
    auto bar = home.root() / "apps" / "bar";
    write_file(bar / "Bar Paint.exe", "MZ");
    write_file(bar / "barpaint.exe", "MZ");
    auto alpha = home.root() / "apps" / "alpha";
    write_file(alpha / "readme.txt", "");
    write_file(alpha / "unins000.EXE", "MZ");
    write_file(alpha / "Zeta.exe", "MZ");

    write_user_reg(home,
        {{"{F00}",
            {{"DisplayName", "Foo Editor 2"}, {"DisplayVersion", "2.0"}, {"Publisher", "Someone else"},
                {"UninstallString", "  "}}}});
    write_system_reg(home,
        {
            {"FooEdit", {{"DisplayName", "FOO EDITOR"}, {"DisplayVersion", "1.0"}}}, // seen already in HKCU
            {"Bar",
                {{"DisplayName", "Bar Paint"}, {"InstallLocation", bar.string()},
                    {"UninstallString", "\"C:\\Bar\\uninst.exe\" /S"}}},
            {"Setup1",
                {{"DisplayName", "Setup of Beta Tool"}, {"Publisher", "LIROS Studio"}, {"InstallLocation", "   "}}},
            {"Setup2", {{"DisplayName", "Setup of Quux"}, {"Publisher", "Other"}}}, // no maker, no prefix
            {"Blank", {{"DisplayName", "   "}, {"Publisher", "Liros工作室"}}},
        },
        {{"Alpha32",
            {{"DisplayName", "Tools: zed alpha"}, {"Publisher", "Liros工作室"}, {"DisplayVersion", "0.9"},
                {"InstallLocation", alpha.string()}}}});

    auto expected = Json::parse(R"([
        {"productId":"Beta","version":"","installLocation":null,"executable":null,"uninstallString":null,"source":"registry"},
        {"productId":"barpaint","version":"","installLocation":")"
        + bar.string() + R"(","executable":")" + (bar / "Bar Paint.exe").string()
        + R"(","uninstallString":"\"C:\\Bar\\uninst.exe\" /S","source":"registry"},
        {"productId":"fooedit","version":"2.0","installLocation":null,"executable":null,"uninstallString":null,"source":"registry"},
        {"productId":"zed","version":"0.9","installLocation":")"
        + alpha.string() + R"(","executable":")" + (alpha / "Zeta.exe").string()
        + R"(","uninstallString":null,"source":"registry"}
    ])");
    EXPECT_EQ(call("list_installed"), dump_compact(expected));
    // Products that are only in the uninstall entries are listed, not recorded.
    EXPECT_FALSE(fs::exists(home.data_folder() / "installed.json"));
}

TEST(InstalledList, PublisherRuleNeedsTheMaker)
{
    std::vector<KnownProduct> known = {{"fooedit", "Foo Editor"}, {"", ""}};
    struct Case {
        const char* display;
        const char* publisher;
        std::optional<std::string> product;
    } cases[] = {
        {"Foo Editor 2", "", "fooedit"},
        {"foo editor", "Anyone", "fooedit"},
        {"Setup of FooEdit", "", std::nullopt},
        {"Setup of FooEdit", "Liros工作室", "fooedit"},
        {"Setup of FooEdit", "liROS gmbh", "fooedit"},
        {"Setup of Foo Editor", "LIROS", "fooedit"},
        {"Something else", "Liros工作室", std::nullopt}, // an empty id or name matches nothing
        {"The Foo Editor", "Other", std::nullopt},
    };
    for (auto& c : cases)
        EXPECT_EQ(match_uninstall_entry(c.display, c.publisher, known), c.product) << c.display << " / " << c.publisher;
}

TEST(InstalledList, RecordsAreListedAndFollowTheEntryVersion)
{
    TempHome home;
    write_catalog_cache(home, products);
    ASSERT_TRUE(save_installed_records({
        {"fooedit", "1.2.0", "/gone/foo", "/gone/foo/Foo Editor.exe", "2026-01-01T00:00:00Z", "github"},
        {"barpaint", "5.0", "/gone/bar", std::nullopt, "2026-01-01T00:00:00Z", "github"},
        {"ghost", "1", std::nullopt, std::nullopt, "", ""},
    }));
    write_system_reg(home,
        {{"Foo", {{"DisplayName", "Foo Editor"}, {"DisplayVersion", "1.3.0"}}},
            {"Bar", {{"DisplayName", "Bar Paint"}, {"DisplayVersion", ""}}}});

    EXPECT_EQ(call("list_installed"),
        R"([{"productId":"barpaint","version":"","installLocation":null,"executable":null,"uninstallString":null,"source":"registry"},)"
        R"({"productId":"fooedit","version":"1.3.0","installLocation":null,"executable":null,"uninstallString":null,"source":"registry"},)"
        R"({"productId":"ghost","version":"1","installLocation":null,"executable":null,"uninstallString":null,"source":"velmora"}])");

    auto records = load_installed_records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].product_id, "fooedit");
    EXPECT_EQ(records[0].version, "1.3.0");
    EXPECT_EQ(records[0].channel, "official");
    EXPECT_EQ(records[0].install_location, std::nullopt);
    EXPECT_NE(records[0].installed_at, "2026-01-01T00:00:00Z");
    EXPECT_EQ(records[0].installed_at.size(), 20u);
    EXPECT_EQ(records[1].version, "5.0"); // an empty entry version leaves the record alone
    EXPECT_EQ(records[1].channel, "github");

    // Once the entries are gone the records are listed again, files or not.
    fs::remove(home.wine_prefix() / "system.reg");
    EXPECT_EQ(call("list_installed"),
        R"([{"productId":"barpaint","version":"5.0","installLocation":"/gone/bar","executable":null,"uninstallString":null,"source":"velmora"},)"
        R"({"productId":"fooedit","version":"1.3.0","installLocation":null,"executable":null,"uninstallString":null,"source":"velmora"},)"
        R"({"productId":"ghost","version":"1","installLocation":null,"executable":null,"uninstallString":null,"source":"velmora"}])");
}

TEST(InstalledList, WindowsPathsOfThePrefixAreResolved)
{
    TempHome home;
    write_catalog_cache(home, products);
    auto folder = home.wine_prefix() / "drive_c" / "Program Files" / "Foo";
    // "Foo Editor.exe" comes before "fooedit.exe" on Windows whatever its letters.
    write_file(folder / "FOO EDITOR.exe", "MZ");
    write_file(folder / "fooedit.exe", "MZ");
    // The installer wrote the folder in other letters than the disk has: Windows does not mind.
    write_system_reg(home,
        {{"Foo",
            {{"DisplayName", "Foo Editor"}, {"InstallLocation", "c:\\PROGRAM FILES\\foo\\"},
                {"UninstallString", "C:\\Program Files\\Foo\\uninst.exe"}}}});
    auto list = Json::parse(call("list_installed"));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["installLocation"], folder.string());
    EXPECT_EQ(list[0]["executable"], (folder / "FOO EDITOR.exe").string());
    EXPECT_EQ(list[0]["uninstallString"], "C:\\Program Files\\Foo\\uninst.exe"); // a command line for Wine
}

TEST(InstalledRecords, FileFormatAndBrokenFiles)
{
    TempHome home;
    ASSERT_TRUE(upsert_installed_record({"fooedit", "1.0", "/a", std::nullopt, "2026-01-01T00:00:05Z", "github"}));
    ASSERT_TRUE(upsert_installed_record({"barpaint", "", std::nullopt, "/b/b.exe", "", ""}));
    ASSERT_TRUE(upsert_installed_record({"fooedit", "1.1", "/c", "/c/f.exe", "2026-01-02T00:00:00Z", "github"}));
    EXPECT_EQ(read_file(home.data_folder() / "installed.json"),
        "{\n  \"schemaVersion\": 1,\n  \"apps\": [\n    {\n      \"productId\": \"fooedit\",\n      \"version\": "
        "\"1.1\",\n"
        "      \"installLocation\": \"/c\",\n      \"executable\": \"/c/f.exe\",\n      \"installedAt\": "
        "\"2026-01-02T00:00:00Z\",\n      \"channel\": \"github\"\n    },\n    {\n      \"productId\": \"barpaint\",\n"
        "      \"version\": \"\",\n      \"installLocation\": null,\n      \"executable\": \"/b/b.exe\",\n      "
        "\"installedAt\": "
        "\"\",\n      \"channel\": \"\"\n    }\n  ]\n}");

    struct Case {
        const char* file;
        size_t records;
    } cases[] = {
        {R"({"apps":[{"productId":"a","version":"1","extra":true}]})", 1},
        {R"({"schemaVersion":7})", 0},
        {R"({"apps":[{"productId":"a","version":"1"},{"productId":"b"}]})", 0},
        {R"({"apps":[{"productId":"a","version":"1","installLocation":5}]})", 0},
        {R"({"apps":{}})", 0},
        {"[]", 0},
        {"{\"apps\":[", 0},
    };
    for (auto& c : cases) {
        write_file(home.data_folder() / "installed.json", c.file);
        EXPECT_EQ(load_installed_records().size(), c.records) << c.file;
    }
}

TEST(InstalledRecords, AFileThatCannotBeReadIsKeptAsideBeforeItIsWrittenOver)
{
    TempHome home;
    auto file = home.data_folder() / "installed.json";
    for (auto [stamp, text] :
        {std::pair{"20200101-000000", "oldest"}, {"20200101-000001", "older"}, {"20200101-000002", "old"}})
        write_file(home.data_folder() / ("installed.json.bad-" + std::string(stamp)), text);
    const std::string broken = R"({"apps":[{"productId":"fooedit","version":"1.0"},{"productId":5}]})";
    write_file(file, broken);
    ASSERT_TRUE(upsert_installed_record({"barpaint", "2", std::nullopt, std::nullopt, "", ""}));

    auto kept = kept_bad_copies(file);
    ASSERT_EQ(kept.size(), 3u) << "the newest three";
    auto newest = std::prev(kept.end());
    EXPECT_EQ(newest->second, broken);
    EXPECT_TRUE(is_bad_copy_stamp(newest->first.substr(std::string("installed.json.bad-").size()))) << newest->first;
    EXPECT_EQ(kept.begin()->second, "older");
    ASSERT_EQ(load_installed_records().size(), 1u);

    // A file that reads is written over as it is.
    ASSERT_TRUE(upsert_installed_record({"fooedit", "3", std::nullopt, std::nullopt, "", ""}));
    EXPECT_EQ(kept_bad_copies(file), kept);
    EXPECT_EQ(load_installed_records().size(), 2u);
}

TEST(InstalledRecords, ConcurrentWritersKeepEveryRecord)
{
    TempHome home;
    std::vector<std::thread> writers;
    for (int i = 0; i < 16; ++i) {
        writers.emplace_back([i] {
            for (int round = 0; round < 5; ++round)
                (void)upsert_installed_record(
                    {"p" + std::to_string(i), std::to_string(round), std::nullopt, std::nullopt, "", ""});
        });
    }
    for (auto& writer : writers)
        writer.join();
    auto records = load_installed_records();
    ASSERT_EQ(records.size(), 16u);
    for (auto& record : records)
        EXPECT_EQ(record.version, "4");
}

TEST(MainExecutable, CandidatesThenTopFolderThenDeeper)
{
    TempHome home;
    auto root = home.root() / "pkg";
    write_file(root / "sub" / "Foo Editor.exe", "MZ");
    write_file(root / "helper.exe", "MZ");
    EXPECT_EQ(find_main_executable(root, "fooedit", "Foo Editor"), (root / "helper.exe").string());
    write_file(root / "fooedit.exe", "MZ");
    EXPECT_EQ(find_main_executable(root, "fooedit", "Foo Editor"), (root / "fooedit.exe").string());
    write_file(root / "Foo Editor.exe", "MZ");
    EXPECT_EQ(find_main_executable(root, "fooedit", "Foo Editor"), (root / "Foo Editor.exe").string());

    auto deep = home.root() / "deep";
    write_file(deep / "a" / "b" / "c" / "too-deep.exe", "MZ");
    EXPECT_EQ(find_main_executable(deep, "x", "X"), std::nullopt);
    write_file(deep / "a" / "b" / "two-down.EXE", "MZ");
    EXPECT_EQ(find_main_executable(deep, "x", "X"), (deep / "a" / "b" / "two-down.EXE").string());
    EXPECT_EQ(find_main_executable(home.root() / "missing", "x", "X"), std::nullopt);
}

TEST(ScanFolder, FindsProductsThreeLevelsDownAndRemembersThem)
{
    TempHome home;
    write_catalog_cache(home, products);
    auto root = home.root() / "scan";
    make_windows_exe(root / "1" / "2" / "3" / "FOO EDITOR.exe", version_resource(" 3.1.4 "));
    write_file(root / "1" / "2" / "3" / "4" / "barpaint.exe", "MZ");
    write_file(root / "notes.exe.txt", "");

    auto found = call("scan_folder", {{"path", root.string()}});
    auto folder = (root / "1" / "2" / "3").string();
    EXPECT_EQ(found,
        R"([{"productId":"fooedit","version":"3.1.4","installLocation":")" + folder + R"(","executable":")" + folder
            + R"(/FOO EDITOR.exe","uninstallString":null,"source":"manual"}])");
    auto records = load_installed_records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].version, "3.1.4");
    EXPECT_EQ(records[0].channel, "github");

    const std::string nothing = "error: 该文件夹里没有识别到Liros工作室的软件，请确认路径";
    EXPECT_EQ(call("scan_folder", {{"path", (root / "1" / "2" / "3" / "4").string() + "/x"}}), nothing);
    EXPECT_EQ(call("scan_folder", {{"path", (root / "notes.exe.txt").string()}}), nothing);
    write_file(home.root() / "empty" / "other.exe", "MZ");
    EXPECT_EQ(call("scan_folder", {{"path", (home.root() / "empty").string()}}), nothing);
}

} // namespace
} // namespace velmora
