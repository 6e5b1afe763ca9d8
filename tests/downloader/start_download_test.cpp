#include "catalog/catalog_fetch.h"
#include "downloader/download_fixture.h"

namespace velmora::test {

namespace {

const std::string package = test_bytes(600 * 1024 + 9, 7);

// The digest comes before the size here but after it in ProductChannel, so the two optional
// arguments change places in the initializer.
ProductChannel channel(std::string kind, std::string url, std::optional<std::string> sha256 = std::nullopt,
    std::optional<uint64_t> size = std::nullopt)
{
    return ProductChannel{std::move(kind), std::move(url), size, std::move(sha256)};
}

// The fixed version shows up in the file names that are built when a URL offers none, such as
// quill_2.1.0_x64.msi.
Product product(std::string id, std::string name, ProductChannel official, std::optional<ProductChannel> github)
{
    Product p;
    p.id = std::move(id);
    p.name = std::move(name);
    p.version = "2.1.0";
    p.official = std::move(official);
    p.github = std::move(github);
    return p;
}

class StartDownload : public DownloadTest {
protected:
    void SetUp() override
    {
        DownloadTest::SetUp();
        // A site that must not be asked: the cache, however old, is what start_download uses.
        m_site.emplace([](const RecordedRequest&) {
            Reply reply;
            reply.status = 500;
            return reply;
        });
        // Set after the site server is running, because its address is known only then.
        m_site_env.emplace("VELMORA_OFFICIAL_SITE", m_site->url(""));
        m_files.emplace([](const RecordedRequest& r) { return serve_content(package, r); });
    }

    // Replaces the whole cached catalog, so a test can call it again to offer other products. A
    // test that never calls it runs without a cache.
    void cache(std::vector<Product> products)
    {
        CatalogCache cache;
        cache.fetched_at = "2020-01-01T00:00:00Z";
        // The same instant as the text above, in seconds since 1970.
        cache.fetched_at_epoch = 1577836800; // years old
        cache.catalog.updated_at = cache.fetched_at;
        cache.catalog.products = std::move(products);
        write_catalog_cache(cache);
    }

    std::string file_url(const std::string& path) { return m_files->url(path); }

    // Members are destroyed in reverse order, so the environment variable is restored before the
    // server it points to goes away.
    std::optional<TestServer> m_site;
    std::optional<TestServer> m_files;
    std::optional<ScopedEnv> m_site_env;
};

} // namespace

TEST_F(StartDownload, ProductDownloadRunsToDoneFromTheCachedCatalog)
{
    // The two channels cover both ways to a file name. The path of the first ends in setup.msi,
    // and the slash inside its query must not be taken for a path separator. The second ends in
    // "latest", which has no extension, so the name is built from id, version and kind. One
    // channel carries a digest and no size, the other a size and no digest.
    cache({product("lumen", "Lumen 画板", channel("msi", file_url("/dl/setup.msi?sig=a/b"), sha256_hex(package)),
        channel("portable", file_url("/o/r/releases/download/v2/latest"), std::nullopt, package.size()))});

    // The extra url argument has no effect: the address comes from the catalog, not from the
    // caller.
    auto official = call("start_download", {{"productId", "lumen"}, {"channel", "official"}, {"url", "ignored"}});
    ASSERT_TRUE(official.ok) << official.error;
    std::string id = official.value["downloadId"].get<std::string>();
    EXPECT_TRUE(id.starts_with("lumen-")) << id;
    auto final = m_events.wait_final(id);
    EXPECT_EQ(final["state"], "done") << state_text(id);
    auto record = task(id);
    EXPECT_EQ(record.path, downloads() / "setup.msi");
    EXPECT_EQ(record.channel, "official");
    EXPECT_EQ(record.product_id, "lumen");
    EXPECT_EQ(record.sha256, sha256_hex(package));
    EXPECT_EQ(file_summary(downloads() / "setup.msi"), summary(package));

    auto github = call("start_download", {{"productId", "lumen"}, {"channel", "github"}});
    ASSERT_TRUE(github.ok) << github.error;
    std::string gid = github.value["downloadId"].get<std::string>();
    EXPECT_EQ(m_events.wait_final(gid)["state"], "done");
    EXPECT_EQ(task(gid).path, downloads() / "lumen_2.1.0_x64.zip");
    EXPECT_EQ(task(gid).total, package.size());
    // Without a digest in the catalog the task has none either, and the download still finishes.
    EXPECT_FALSE(task(gid).sha256.has_value());

    EXPECT_TRUE(m_site->requests().empty()) << "the catalog came from the cache";
}

TEST_F(StartDownload, ChannelChoiceAndFileNames)
{
    cache({product("quill", "Quill", channel("msi", file_url("/get/quill")), std::nullopt),
        product("atlas", "Atlas", channel("portable", file_url("/get/atlas")), std::nullopt)});

    // An empty channel leads to the official one, yet the task keeps the text it was given rather
    // than a corrected "official".
    auto empty_channel = call("start_download", {{"productId", "quill"}, {"channel", ""}});
    ASSERT_TRUE(empty_channel.ok) << empty_channel.error;
    auto quill = task(empty_channel.value["downloadId"].get<std::string>());
    EXPECT_EQ(quill.channel, "");
    EXPECT_EQ(quill.path, downloads() / "quill_2.1.0_x64.msi");
    EXPECT_EQ(quill.url, file_url("/get/quill"));

    // The capital O does not matter here. Neither product has a GitHub channel, so reaching a file
    // at all means the official one was used.
    auto atlas = call("start_download", {{"productId", "atlas"}, {"channel", "Official"}});
    ASSERT_TRUE(atlas.ok) << atlas.error;
    EXPECT_EQ(task(atlas.value["downloadId"].get<std::string>()).path, downloads() / "atlas_2.1.0_x64.zip");
}

// Names from the catalog make one file inside the downloads folder, whatever they hold.
TEST_F(StartDownload, CatalogTextNeverLeadsOutOfTheDownloadsFolder)
{
    // The first product has a URL without a usable file name, so its hostile id goes into the
    // built name, where each slash becomes an underscore. The second takes its name from the URL,
    // and NUL is a device name on Windows with any extension, so the stem gets an underscore.
    cache({product("../../evil", "Evil", channel("portable", file_url("/o/r/archive/latest")), std::nullopt),
        product("nul", "Nul", channel("msi", file_url("/dl/NUL.msi")), std::nullopt)});
    struct Case {
        const char* product;
        const char* file;
    } cases[] = {
        {"../../evil", ".._.._evil_2.1.0_x64.zip"},
        {"nul", "NUL_.msi"},
    };
    for (auto& c : cases) {
        auto answer = call("start_download", {{"productId", c.product}, {"channel", "official"}});
        ASSERT_TRUE(answer.ok) << answer.error;
        auto id = answer.value["downloadId"].get<std::string>();
        EXPECT_EQ(m_events.wait_final(id)["state"], "done") << c.product;
        EXPECT_EQ(task(id).path, downloads() / c.file);
        EXPECT_EQ(file_summary(downloads() / c.file), summary(package));
    }
    // The place the file would have landed in had the id been used as a path unchanged.
    EXPECT_FALSE(std::filesystem::exists(downloads() / "../../evil_2.1.0_x64.zip"));
}

TEST_F(StartDownload, RefusedStartsRegisterNothing)
{
    cache({product("quill", "Quill", channel("msi", ""), std::nullopt),
        product("atlas", "Atlas", channel("msi", ""), channel("portable", ""))});
    struct Case {
        const char* product;
        const char* channel;
        const char* error;
    };
    // Ids are matched with case, so "Quill" is not found although "quill" exists. A missing GitHub
    // channel and a GitHub channel without an address are different refusals: the first sends the
    // user to the official channel, the second suggests a refresh.
    const Case cases[] = {
        {"nope", "official", "目录里没有找到产品 nope"},
        {"Quill", "official", "目录里没有找到产品 Quill"},
        {"quill", "github", "Quill 暂无 GitHub 免安装包，请改用官网渠道"},
        {"quill", "official", "Quill 的下载地址暂不可用，请稍后点「刷新」重试"},
        {"atlas", "github", "Atlas 的下载地址暂不可用，请稍后点「刷新」重试"},
    };
    for (auto& c : cases) {
        auto answer = call("start_download", {{"productId", c.product}, {"channel", c.channel}});
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.error, c.error);
    }
    // A refusal must come before a task is registered, otherwise the list would show downloads
    // that never began.
    EXPECT_TRUE(call("list_downloads", Json::object()).value.empty());
}

TEST_F(StartDownload, AChannelWhoseDigestIsNoDigestHasNoDownloadAndTheOtherStaysUsable)
{
    const std::string hex = sha256_hex(package);
    std::string upper = hex;
    for (auto& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    // The near misses are one digit short, one digit long, prefixed with the algorithm, and the
    // right length with a letter outside hex. A digest that is present but malformed blocks the
    // channel, whereas an absent one, as in the tests above, does not.
    for (std::string bad : {std::string("not a digest"), hex.substr(1), hex + "0", "sha256:" + hex, std::string(""),
             std::string("  "), hex.substr(0, 63) + "g"}) {
        SCOPED_TRACE(bad);
        // The other channel's digest is in capitals with blanks around it and must still be
        // accepted, so it is trimmed and compared without regard to case.
        cache({product("lumen", "Lumen", channel("msi", file_url("/setup.msi"), bad),
            channel("portable", file_url("/lumen.zip"), " " + upper + "\t", package.size()))});
        auto refused = call("start_download", {{"productId", "lumen"}, {"channel", "official"}});
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.error, "Lumen 的下载地址暂不可用，请稍后点「刷新」重试");
        auto github = call("start_download", {{"productId", "lumen"}, {"channel", "github"}});
        ASSERT_TRUE(github.ok) << github.error;
        auto id = github.value["downloadId"].get<std::string>();
        EXPECT_EQ(m_events.wait_final(id)["state"], "done") << state_text(id);
    }
}

// No cache is written, so the command has to ask the site, and the 500 from the fixture ends up in
// the message.
TEST_F(StartDownload, WithoutACacheTheCatalogErrorIsTheAnswer)
{
    auto answer = call("start_download", {{"productId", "lumen"}, {"channel", "official"}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, "官网清单返回 HTTP 500。本地暂无缓存，请检查网络后点「刷新」重试。");
    EXPECT_TRUE(call("list_downloads", Json::object()).value.empty());
}

TEST_F(StartDownload, AStartOntoAFileStillBeingWrittenJoinsThatTask)
{
    m_files->on_any([](const RecordedRequest& r) {
        auto reply = serve_content(package, r);
        reply.block = 16 * 1024;
        reply.pause = std::chrono::milliseconds(20);
        return reply;
    });
    cache({product(
        "lumen", "Lumen", channel("msi", file_url("/dl/setup.msi")), channel("portable", file_url("/dl/setup.msi")))});
    auto first = call("start_download", {{"productId", "lumen"}, {"channel", "official"}});
    auto second = call("start_download", {{"productId", "lumen"}, {"channel", "github"}});
    ASSERT_TRUE(first.ok && second.ok);
    EXPECT_EQ(first.value, second.value);
    EXPECT_EQ(call("list_downloads", Json::object()).value.size(), 1u);
    m_state.downloads.cancel(first.value["downloadId"].get<std::string>());
    EXPECT_EQ(m_events.wait_final(first.value["downloadId"].get<std::string>())["state"], "cancelled");
}

} // namespace velmora::test
