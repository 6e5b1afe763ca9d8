/*
 * Puts a folder, a FIFO or a link to an endless device where commands expect ordinary files, and
 * checks that they still answer promptly. put() builds the obstacle, and call() runs a command and
 * gives its answer as text, with "error: " in front of a failure. Each round uses a new TempHome,
 * so nothing is left over from the round before. A command that opened or read such a path
 * carelessly would show up as a test that hangs.
 */
#include <gtest/gtest.h>

#include "base/texts.h"
#include "local/local_fixture.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace velmora::test;

// What may stand where a command expects a file it reads: each is read as a missing file, at once.
enum class Stand { folder, fifo, endless_device };

// The tests loop over this list, so a new Stand value is only tried once it is added here as well
// as to the two switches.
const Stand every_stand[] = {Stand::folder, Stand::fifo, Stand::endless_device};

const char* stand_name(Stand stand)
{
    switch (stand) {
    case Stand::folder:
        return "folder";
    case Stand::fifo:
        return "fifo";
    case Stand::endless_device:
        return "link to /dev/zero";
    }
    return "";
}

// The path must still be free, since create_symlink throws if something is there. A failed
// ASSERT_TRUE leaves only this helper, not the test that called it.
void put(Stand stand, const fs::path& path)
{
    fs::create_directories(path.parent_path());
    switch (stand) {
    case Stand::folder:
        fs::create_directories(path);
        break;
    case Stand::fifo:
        // Opening a FIFO for reading blocks until somebody opens it for writing, and here nobody
        // does.
        ASSERT_TRUE(make_fifo(path)) << path;
        break;
    case Stand::endless_device:
        // Reading /dev/zero never reaches an end, so a "read the whole file" loop would not
        // return.
        fs::create_symlink("/dev/zero", path);
        break;
    }
}

TEST(HostileFiles, DataAndRegistryFilesReadAsAbsent)
{
    for (Stand stand : every_stand) {
        SCOPED_TRACE(stand_name(stand));
        TempHome home;
        // No manifest can be had either: the catalog comes from nowhere.
        ScopedEnv site("VELMORA_OFFICIAL_SITE", "http://127.0.0.1:9");
        // Taken before the obstacles are put in place, as the answer of a home without a settings
        // file.
        auto defaults = call("get_settings");
        for (auto file : {home.data_folder() / "settings.json", home.data_folder() / "installed.json",
                 home.data_folder() / "catalog.cache.json", home.wine_prefix() / "user.reg",
                 home.wine_prefix() / "system.reg"})
            put(stand, file);

        EXPECT_EQ(call("get_settings"), defaults);
        EXPECT_EQ(call("list_installed"), "[]");
        // Only the beginning is compared, because the request's own error text may follow it.
        EXPECT_TRUE(call("fetch_catalog",
            {{"force",
                false}}).starts_with(std::string("error: ") + texts::catalog_manifest_request_failed));
    }
}

TEST(HostileFiles, HostsFileThatIsNoFile)
{
    for (Stand stand : every_stand) {
        SCOPED_TRACE(stand_name(stand));
        TempHome home;
        auto hosts = home.root() / "etc" / "hosts";
        put(stand, hosts);
        ScopedEnv chosen("VELMORA_HOSTS_FILE", hosts.string());
        // The two commands differ: the status query answers "not applied", while apply must
        // refuse, since it has no content to build on.
        EXPECT_EQ(call("fix_github_status"),
            dump_compact(Json{{"applied", false}, {"ip", nullptr}, {"hostsPath", hosts.string()}}));
        EXPECT_TRUE(call("fix_github_apply", {{"ip", "140.82.112.3"}})
                        .starts_with(std::string("error: ") + texts::hosts_read_failed));
    }
}

// A FIFO named like a product's executable is found by name but never opened for its version or
// its first bytes.
TEST(HostileFiles, FifoNamedLikeAnExecutable)
{
    TempHome home;
    // The cached catalog supplies the product name that the scan matches against the file name
    // "Foo Editor.exe".
    write_catalog_cache(home, {{"fooedit", "Foo Editor"}});
    auto folder = home.root() / "apps" / "foo";
    put(Stand::fifo, folder / "Foo Editor.exe");

    // The product is reported with an empty version, because reading one would mean opening the
    // FIFO.
    EXPECT_EQ(call("scan_folder", {{"path", folder.string()}}),
        dump_compact(Json::array({Json{{"productId", "fooedit"}, {"version", ""}, {"installLocation", folder.string()},
            {"executable", (folder / "Foo Editor.exe").string()}, {"uninstallString", nullptr},
            {"source", "manual"}}})));
    auto made = call("create_shortcuts",
        {{"productId", "fooedit"}, {"targetDir", folder.string()}, {"startMenu", true}, {"desktop", false},
            {"taskbar", false}});
    EXPECT_EQ(made, R"({"startMenu":true,"desktop":false,"taskbar":false,"messages":[]})");
}

} // namespace
} // namespace velmora
