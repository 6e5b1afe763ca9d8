/*
 * Drives the catalog loader against two local HTTPS servers, one answering for the manifest and
 * one for the release lookups, with a temporary home for the cache file. A load either serves the
 * cache, marked offline, or fetches the manifest, looks up a release for each product that names a
 * repository, merges both and rewrites the cache; a failed manifest falls back to the cache if
 * there is one. Tests set replies, cache and clocks first, then judge the load by the returned
 * catalog, the request counts and the file left on disk.
 */
#include "catalog/catalog_fetch.h"

#include <gtest/gtest.h>
#include <mutex>
#include <thread>

#include "helpers/temp_home.h"
#include "helpers/test_server.h"

using namespace velmora;
using namespace std::chrono_literals;
using test::Scheme;
using test::ScopedEnv;
using test::TestServer;

namespace {

constexpr uint64_t jan_1_2026 = 1767225600; // 2026-01-01T00:00:00Z
constexpr const char* manifest_path = "/api/products.json";
// The ending of the error text when the manifest fails and there is no cache to serve instead.
constexpr const char* no_cache = "。本地暂无缓存，请检查网络后点「刷新」重试。";

std::string release_path(const std::string& repo) { return "/repos/" + repo + "/releases/latest"; }

// A cache holding one product "cached", fetched at `epoch`.
std::string cache_text(uint64_t epoch)
{
    // The readable time stays in 2020 whatever the epoch, so a cache that counts as fresh in
    // January 2026 shows that its age comes from fetchedAtEpoch. The stored offline flag is false,
    // so a true one in a result was set by the load.
    return R"({"fetchedAt":"2020-01-01T00:00:00Z","fetchedAtEpoch":)" + std::to_string(epoch)
        + R"(,"catalog":{"updatedAt":"2020-01-01T00:00:00Z","offline":false,"products":[{"id":"cached","name":"C",)"
          R"("family":"office","tagline":"","description":null,"repo":null,"icon":"/icons/c.png","version":"1.0.0",)"
          R"("versionSource":"官网","releasedAt":null,"official":{"kind":"msi","url":"","size":null,"sha256":null},)"
          R"("github":null}]}})";
}

// Member order matters: the servers must be running before the environment members take their
// addresses, and the clocks are declared before the timing callbacks that read them through
// `this`.
class CatalogFetch : public testing::Test {
protected:
    test::TempHome home;
    TestServer site{Scheme::Https};
    TestServer api{Scheme::Https};
    ScopedEnv site_env{"VELMORA_OFFICIAL_SITE", site.base_url()};
    // The trailing slash is deliberate input: requests must still arrive at the path release_path
    // registers, without a doubled slash.
    ScopedEnv api_env{"VELMORA_GITHUB_API", api.base_url() + "/"};
    // Shared by the loads of one test, since the spacing of forced fetches has to be remembered
    // from one call to the next.
    ForcedRefreshClock forced_refresh;

    // Two independent clocks: this one spaces forced fetches, while unix_time decides the cache's
    // age and the times written to it. A test can move one and leave the other still.
    std::chrono::steady_clock::time_point monotonic{};
    uint64_t unix_time = jan_1_2026;
    // Loads on several threads record their pauses in the same vector, so appending needs the
    // lock. The clocks have none: tests change them while no loading thread runs.
    std::mutex pauses_lock;
    std::vector<std::chrono::milliseconds> pauses;
    // The third callback records the pause instead of sleeping, which keeps the tests quick and
    // lets them compare the exact waits.
    FetchTiming timing{[this] { return monotonic; }, [this] { return unix_time; },
        [this](std::chrono::milliseconds pause) {
            std::lock_guard guard(pauses_lock);
            pauses.push_back(pause);
        }};

    Result<Catalog> load(bool force) { return load_catalog(forced_refresh, force, timing); }

    void manifest(std::string body, int status = 200) { site.reply(manifest_path, status, std::move(body)); }
    void release(const std::string& repo, std::string body, int status = 200)
    {
        api.reply(release_path(repo), status, std::move(body));
    }
    size_t manifest_requests() const { return site.request_count(manifest_path); }
    void write_cache(uint64_t epoch) { test::write_file(home.data_folder() / "catalog.cache.json", cache_text(epoch)); }
    std::optional<std::string> cache_file() const { return test::read_file(home.data_folder() / "catalog.cache.json"); }

    // The id check matters as well as the flag: a cache rewritten by an earlier fetch is also
    // served offline, but holds that fetch's products instead of "cached".
    static bool served_from_cache(const Result<Catalog>& catalog)
    {
        return catalog && catalog->offline && catalog->products.size() == 1 && catalog->products[0].id == "cached";
    }
};

TEST_F(CatalogFetch, WritesTheMergedCatalogToTheCacheByteExact)
{
    manifest(R"({"schemaVersion":1,"updatedAt":"2025-12-31","products":[{"id":"inkwell","name":"Inkwell",
        "family":"creation","tagline":"Draw.","repo":"liros/inkwell","icon":"/icons/inkwell.png","version":"2.0.9",
        "releasedAt":"2025-12-01","official":{"url":"https://liros.studio/inkwell.msi","sha256":"ab"}}]})");
    // Three assets compete for the GitHub channel. The portable .7z is expected to win over both
    // the installer listed before it and the plain .zip listed after it.
    release("liros/inkwell", R"({"tag_name":"v2.1.0","assets":[{"name":"inkwell-setup.msi",
        "browser_download_url":"https://g/inkwell-setup.msi","size":9},{"name":"Inkwell-Portable-x64.7z",
        "browser_download_url":"https://g/Inkwell-Portable-x64.7z","size":700},{"name":"inkwell.zip",
        "browser_download_url":"https://g/inkwell.zip","size":800}]})");

    auto catalog = load(false);
    ASSERT_TRUE(catalog) << catalog.error().text;
    EXPECT_FALSE(catalog->offline);
    // The layout is part of the check: two-space indent, fixed key order and explicit nulls for
    // absent values. Tag "v2.1.0" beats 2.0.9 and loses its "v", while releasedAt stays the
    // manifest's. updatedAt is the fetch time from unix_time, not the manifest's 2025-12-31.
    EXPECT_EQ(cache_file(), R"({
  "fetchedAt": "2026-01-01T00:00:00Z",
  "fetchedAtEpoch": 1767225600,
  "catalog": {
    "updatedAt": "2026-01-01T00:00:00Z",
    "offline": false,
    "products": [
      {
        "id": "inkwell",
        "name": "Inkwell",
        "family": "creation",
        "tagline": "Draw.",
        "description": null,
        "repo": "liros/inkwell",
        "icon": "/icons/inkwell.png",
        "version": "2.1.0",
        "versionSource": "GitHub",
        "releasedAt": "2025-12-01",
        "official": {
          "kind": "msi",
          "url": "https://liros.studio/inkwell.msi",
          "size": null,
          "sha256": "ab"
        },
        "github": {
          "kind": "portable",
          "url": "https://g/Inkwell-Portable-x64.7z",
          "size": 700,
          "sha256": null
        }
      }
    ]
  }
})");
    // The caller gets the same catalog that was stored, compared without whitespace because the
    // file is indented.
    EXPECT_EQ(dump_compact(encode_catalog(*catalog)), dump_compact(parse_json(*cache_file())->at("catalog")));
    auto requests = api.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Accept"), "application/vnd.github+json");
    EXPECT_EQ(requests[0].header("User-Agent"), "Velmora/1.0");
    EXPECT_EQ(requests[0].header("Authorization"), "");
}

TEST_F(CatalogFetch, ReleasesCompleteTheGithubChannelAndOnlyANewerVersionWins)
{
    // Each product is one merge case, and the checks below use their positions: p[0] is "newer",
    // p[5] is "missing". The last has no reply registered, so its lookup fails.
    manifest(R"({"products":[
        {"id":"newer","repo":"o/newer","version":"2.0.9"},
        {"id":"same","repo":"o/same","version":"2.0.9","github":{"url":"https://liros.studio/same.zip"}},
        {"id":"older","repo":"o/older","version":"3.0.0","github":{"kind":"portable","url":"","size":5,"sha256":"cd"}},
        {"id":"msi-only","repo":"o/msi-only","version":"1.0.0"},
        {"id":"broken","repo":"o/broken","version":"1.0.0"},
        {"id":"missing","repo":"o/missing","version":"1.0.0"}]})");
    release("o/newer", R"({"tag_name":"v2.1.0","assets":[{"name":"n.zip","browser_download_url":"https://g/n.zip"}]})");
    release("o/same",
        R"({"tag_name":"v2.0.9","assets":[{"name":"s.zip","browser_download_url":"https://g/s.zip","size":123}]})");
    release("o/older",
        R"({"tag_name":"v2.5.0","assets":[{"name":"o.zip","browser_download_url":"https://g/o.zip","size":9}]})");
    release(
        "o/msi-only", R"({"tag_name":"v9.0.0","assets":[{"name":"m.msi","browser_download_url":"https://g/m.msi"}]})");
    // This asset lacks its download address. That spoils the whole release, so even the much
    // higher tag 9.0.0 must not reach the product.
    release("o/broken", R"({"tag_name":"v9.0.0","assets":[{"name":"b.zip"}]})");

    auto catalog = load(false);
    ASSERT_TRUE(catalog) << catalog.error().text;
    auto& p = catalog->products;
    ASSERT_EQ(p.size(), 6u);

    EXPECT_EQ(p[0].version, "2.1.0");
    EXPECT_EQ(p[0].version_source, VersionSource::GitHub);
    EXPECT_EQ(dump_compact(encode_channel(*p[0].github)),
        R"({"kind":"portable","url":"https://g/n.zip","size":null,"sha256":null})");

    // An equal version is not newer, so the source stays official. The channel is completed field
    // by field: the manifest's address stays and the missing size is taken from the asset.
    EXPECT_EQ(p[1].version, "2.0.9");
    EXPECT_EQ(p[1].version_source, VersionSource::Official);
    EXPECT_EQ(p[1].github->url, "https://liros.studio/same.zip");
    EXPECT_EQ(p[1].github->size, 123u);

    // 2.5.0 is below 3.0.0, so the version stays, yet the asset still fills the empty address. The
    // manifest's size 5 wins over the asset's 9, and its digest is kept.
    EXPECT_EQ(p[2].version, "3.0.0");
    EXPECT_EQ(dump_compact(encode_channel(*p[2].github)),
        R"({"kind":"portable","url":"https://g/o.zip","size":5,"sha256":"cd"})");

    // A newer release still sets the version when it has no usable asset.
    EXPECT_EQ(p[3].version, "9.0.0");
    // The release offers just an .msi, which does not qualify for the GitHub channel.
    EXPECT_FALSE(p[3].github);
    for (size_t i : {4, 5}) {
        EXPECT_EQ(p[i].version, "1.0.0");
        EXPECT_EQ(p[i].version_source, VersionSource::Official);
        EXPECT_FALSE(p[i].github);
    }
    // Release lookups leave the official channel alone; with nothing in the manifest it has kind
    // "msi" and an empty address.
    for (auto& product : p)
        EXPECT_EQ(
            dump_compact(encode_channel(product.official)), R"({"kind":"msi","url":"","size":null,"sha256":null})");
}

TEST_F(CatalogFetch, AnAssetDigestChecksTheGithubChannelWhenTheManifestGivesNone)
{
    const std::string hex(64, 'a');
    // The upper-case tail shows that a manifest digest is passed on as written, without changing
    // its case.
    const std::string mine = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789ABCDEF";
    // "address-only" has an empty address, which the asset fills, so the asset's digest describes
    // that file and applies. "other-file" keeps its own address, where the same digest would make
    // a correct download fail its check.
    manifest(R"({"products":[
        {"id":"filled","repo":"o/filled"},
        {"id":"address-only","repo":"o/address-only","github":{"url":""}},
        {"id":"own-digest","repo":"o/own-digest","github":{"url":"https://g/x.zip","sha256":")"
        + mine + R"("}},
        {"id":"other-file","repo":"o/other-file","github":{"url":"https://liros.studio/x.zip"}},
        {"id":"no-digest","repo":"o/no-digest"},
        {"id":"odd-digest","repo":"o/odd-digest"},
        {"id":"short-digest","repo":"o/short-digest"}]})");
    auto asset = [](const std::string& digest) {
        return R"({"tag_name":"v1.0.0","assets":[{"name":"x.zip","browser_download_url":"https://g/x.zip",)"
               R"("size":3,"digest":)"
            + digest + "}]}";
    };
    for (auto repo : {"o/filled", "o/address-only", "o/own-digest", "o/other-file"})
        release(repo, asset("\"sha256:" + hex + "\""));
    release("o/no-digest", asset("null"));
    // A digest that is a number or too short is dropped by itself: the release stays usable, and
    // the channel is still expected below.
    release("o/odd-digest", asset("42"));
    release("o/short-digest", asset("\"sha256:abc\""));

    auto catalog = load(false);
    ASSERT_TRUE(catalog) << catalog.error().text;
    auto& p = catalog->products;
    ASSERT_EQ(p.size(), 7u);
    const std::optional<std::string> none;
    // In manifest order: the first two take the asset's digest, the third keeps its own, and the
    // remaining four have none.
    const std::optional<std::string> expected[] = {hex, hex, mine, none, none, none, none};
    for (size_t i = 0; i < p.size(); ++i) {
        ASSERT_TRUE(p[i].github) << p[i].id;
        EXPECT_EQ(p[i].github->sha256, expected[i]) << p[i].id;
    }
    EXPECT_EQ(p[3].github->url, "https://liros.studio/x.zip") << "another file than the asset keeps no digest";
}

TEST_F(CatalogFetch, MakesOneRequestPerRepositoryPausingBetweenThemAndNoneFromAFreshCache)
{
    // A missing, empty or null repo means no lookup, which leaves a, d, f and g out of seven
    // products.
    manifest(R"({"products":[{"id":"a","repo":"o/a"},{"id":"b"},{"id":"c","repo":""},{"id":"d","repo":"o/d"},
        {"id":"e","repo":null},{"id":"f","repo":"o/f"},{"id":"g","repo":"o/g"}]})");
    for (auto* repo : {"o/a", "o/d", "o/f"})
        release(repo, R"({"tag_name":"v1.0.0"})");
    // o/g answers 404: it still counts as a lookup.

    auto first = load(false);
    ASSERT_TRUE(first) << first.error().text;
    EXPECT_EQ(first->products.size(), 7u);
    // Four release lookups plus one manifest request.
    EXPECT_EQ(site.request_count() + api.request_count(), 4u + 1u);
    // Pauses fall between lookups, so four of them give three waits of 100 ms, with none before
    // the first or after the last.
    EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(3, 100ms));

    unix_time += 60;
    auto second = load(false);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->offline);
    // The cached answer may differ from the fetched one in the offline flag alone.
    Catalog expected = *first;
    expected.offline = true;
    EXPECT_EQ(dump_compact(encode_catalog(*second)), dump_compact(encode_catalog(expected)));
    EXPECT_EQ(site.request_count() + api.request_count(), 5u);
}

TEST_F(CatalogFetch, CacheIsServedBelowSixHoursAndCountsAFutureTimeAsNew)
{
    manifest(R"({"products":[{"id":"fresh"}]})");
    struct Case {
        int64_t age;
        bool served;
    } cases[] = {{0, true}, {60, true}, {21599, true}, {21600, false}, {-3600, true}, {100000, false}};
    // The limit is 6 × 3600 = 21600 seconds and is itself too old: 21599 is served, 21600 is not.
    // At age -3600 the cache lies an hour ahead of the clock; a plain unsigned subtraction would
    // wrap to a huge age and refetch.
    for (auto& c : cases) {
        // Written anew for each case, because a case that fetches replaces the file with the
        // "fresh" product.
        write_cache(jan_1_2026);
        unix_time = uint64_t(int64_t(jan_1_2026) + c.age);
        // The server counts over the whole test, so each case compares with the count before its
        // own load.
        size_t before = manifest_requests();
        auto catalog = load(false);
        ASSERT_TRUE(catalog) << catalog.error().text;
        EXPECT_EQ(served_from_cache(catalog), c.served) << "age " << c.age;
        EXPECT_EQ(manifest_requests() - before, c.served ? 0u : 1u) << "age " << c.age;
        if (!c.served) {
            EXPECT_EQ(catalog->products.at(0).id, "fresh");
        }
    }
}

TEST_F(CatalogFetch, ForcedFetchesAreSpacedByFiveSecondsWhenACacheExists)
{
    manifest(R"({"products":[{"id":"fresh"}]})");
    write_cache(jan_1_2026);
    // The cache has age zero here, so an unforced load would have served it; force skips the age
    // check.
    auto first = load(true);
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->offline);
    EXPECT_EQ(manifest_requests(), 1u);

    monotonic += 3s;
    auto second = load(true);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->offline);
    // The first fetch rewrote the cache, so the load held back at 3 s already gets the new
    // product.
    EXPECT_EQ(second->products.at(0).id, "fresh");
    EXPECT_EQ(manifest_requests(), 1u);

    // Serving the cache does not move the mark: 5 s after the first fetch, the network again.
    monotonic += 2s;
    // Exactly 5 s after the first fetch is enough, so the limit is inclusive. This fetch sets a
    // new mark.
    auto third = load(true);
    ASSERT_TRUE(third);
    EXPECT_FALSE(third->offline);
    EXPECT_EQ(manifest_requests(), 2u);

    // One millisecond short of 5 s after the third load, so the cache is served again.
    monotonic += 4999ms;
    EXPECT_TRUE(load(true)->offline);
    EXPECT_EQ(manifest_requests(), 2u);
}

TEST_F(CatalogFetch, ForcedFetchesWithoutACacheGoOutAndAFailedOneStillSpacesTheNext)
{
    manifest("oops", 500);
    auto first = load(true);
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error().text, std::string("官网清单返回 HTTP 500") + no_cache);
    monotonic += 3s;
    // Only 3 s have passed, but spacing applies when a cache can answer instead. Without one the
    // request goes out, which makes two.
    auto second = load(true);
    ASSERT_FALSE(second);
    EXPECT_EQ(manifest_requests(), 2u);
    EXPECT_FALSE(cache_file());

    // The failed fetch at +3 s set the mark: with a cache present, +4 s is served from it.
    write_cache(jan_1_2026);
    monotonic += 1s;
    EXPECT_TRUE(served_from_cache(load(true)));
    EXPECT_EQ(manifest_requests(), 2u);
}

TEST_F(CatalogFetch, AnyManifestErrorServesAStaleCacheUnchanged)
{
    // A day later the cache is past its six hours, so each load has to try the network first.
    unix_time = jan_1_2026 + 86400;
    // One failure for each stage: the HTTP status, the JSON syntax, and a field of the wrong type
    // in valid JSON.
    const std::pair<int, const char*> answers[]
        = {{500, "oops"}, {200, "not json"}, {200, R"({"products":[{"id":1}]})"}};
    for (auto& [status, body] : answers) {
        write_cache(jan_1_2026);
        manifest(body, status);
        auto catalog = load(false);
        EXPECT_TRUE(served_from_cache(catalog)) << body;
        EXPECT_EQ(catalog->updated_at, "2020-01-01T00:00:00Z");
        // The file must stay byte for byte as it was. Storing the fallback again would give it a
        // new fetch time and make old data look fresh.
        EXPECT_EQ(cache_file(), cache_text(jan_1_2026));
    }
    // A manifest that fails ends the fetch before any release is looked up.
    EXPECT_EQ(api.request_count(), 0u);
}

TEST_F(CatalogFetch, WithoutACacheTheErrorSaysWhatFailed)
{
    // This reply has no end of its own, so the load finishes because the loader limits the body's
    // size.
    site.on("/endless", test::always(test::endless_reply(std::string(16384, 'x'))));
    site.on("/slow-then-cut", test::always(test::truncated_reply(100, 10)));
    struct Case {
        int status;
        std::string body;
        std::string error; // the whole text, or its start when it ends in "…"
    } cases[] = {
        {404, "missing", "官网清单返回 HTTP 404"},
        {302, "", "官网清单返回 HTTP 302"},
        {200, "not json",
            "官网清单格式错误：parse error at line 1, column 2: syntax error while parsing value - invalid literal; "
            "last read: 'no'"},
        {200, R"({"products":[{"id":"a","repo":5}]})",
            "官网清单格式错误：invalid type: integer `5`, expected a string at products[0].repo"},
        {200, R"({"products":[]} x)", "官网清单格式错误：parse error at line 1, column 17: …"},
    };
    for (auto& c : cases) {
        manifest(c.body, c.status);
        auto catalog = load(false);
        ASSERT_FALSE(catalog) << c.body;
        const auto& text = catalog.error().text;
        EXPECT_TRUE(text.ends_with(no_cache)) << text;
        if (c.error.ends_with("…")) {
            // The "…" takes three bytes in UTF-8, so cutting three leaves the fixed start. rfind
            // from position 0 matches at the beginning or not at all.
            EXPECT_EQ(text.rfind(c.error.substr(0, c.error.size() - 3), 0), 0u) << text;
        } else {
            EXPECT_EQ(text, c.error + no_cache);
        }
    }

    // A body that is read but cut, or too long, is a format error too.
    site.redirect(manifest_path, "/slow-then-cut");
    auto cut = load(false);
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().text.rfind("官网清单格式错误：", 0), 0u) << cut.error().text;
    site.redirect(manifest_path, "/endless");
    auto endless = load(false);
    ASSERT_FALSE(endless);
    EXPECT_EQ(endless.error().text, std::string("官网清单格式错误：Maximum file size exceeded") + no_cache);

    int closed_port = 0;
    {
        // The server lives just long enough to get a port number. Once the scope ends nothing
        // listens there, and a connection is refused.
        TestServer gone;
        closed_port = gone.port();
    }
    // Replaces the fixture's site address until the end of the test.
    ScopedEnv nowhere("VELMORA_OFFICIAL_SITE", "http://127.0.0.1:" + std::to_string(closed_port));
    auto refused = load(false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text.rfind("请求官网清单失败：Failed to connect to 127.0.0.1 port", 0), 0u)
        << refused.error().text;
    EXPECT_TRUE(refused.error().text.ends_with(no_cache));

    EXPECT_FALSE(cache_file());
    EXPECT_EQ(api.request_count(), 0u);
}

TEST_F(CatalogFetch, AnUnwritableCacheStillGivesTheCatalog)
{
    // With a plain file in the folder's place, no cache can be read from it or written into it.
    // The load must report the fetched catalog and not the failed write.
    test::write_file(home.data_folder(), "a file where the data folder should be");
    manifest(R"({"products":[{"id":"a"}]})");
    auto catalog = load(false);
    ASSERT_TRUE(catalog) << catalog.error().text;
    EXPECT_EQ(catalog->products.at(0).id, "a");
    EXPECT_FALSE(read_catalog_cache());
}

TEST_F(CatalogFetch, ABrokenCacheCountsAsAbsent)
{
    manifest(R"({"products":[{"id":"fresh"}]})");
    // In order: cut-off JSON, bytes that are not UTF-8, a cache without its opening brace, and one
    // with an unknown versionSource. The last is valid JSON; its replaced word is two characters
    // of three UTF-8 bytes each, hence the 6.
    const std::string variants[] = {std::string("{"), std::string("\xff\xfe"), cache_text(jan_1_2026).substr(1),
        std::string(cache_text(jan_1_2026)).replace(cache_text(jan_1_2026).find("官网"), 6, "official")};
    for (const auto& broken : variants) {
        test::write_file(home.data_folder() / "catalog.cache.json", broken);
        EXPECT_FALSE(read_catalog_cache());
        EXPECT_FALSE(cached_catalog());
        auto catalog = load(false);
        ASSERT_TRUE(catalog);
        EXPECT_EQ(catalog->products.at(0).id, "fresh");
    }
    // One request for each variant: a broken cache was not served even once.
    EXPECT_EQ(manifest_requests(), 4u);
    EXPECT_TRUE(read_catalog_cache());
    // Each broken file was kept aside before the fresh one replaced it; the newest three stay.
    std::vector<std::string> kept;
    for (auto& [name, text] : test::kept_bad_copies(home.data_folder() / "catalog.cache.json"))
        kept.push_back(text);
    // Four broken files were set aside and three remain, so the first variant, "{", is the one
    // dropped. The order runs from oldest to newest.
    EXPECT_EQ(kept, std::vector<std::string>(variants + 1, variants + 4));
}

TEST_F(CatalogFetch, CurrentCatalogIsTheCacheAsStoredWhateverItsAge)
{
    manifest(R"({"products":[{"id":"fresh"}]})");
    // One second after the 1970 epoch, far older than the six hours load_catalog accepts.
    write_cache(1);
    auto stored = current_catalog(forced_refresh);
    ASSERT_TRUE(stored);
    // Unlike load_catalog, which marks a cached catalog offline, this returns the flag as stored.
    EXPECT_FALSE(stored->offline);
    EXPECT_EQ(stored->products.at(0).id, "cached");
    EXPECT_EQ(site.request_count(), 0u);
    EXPECT_EQ(cached_catalog()->products.at(0).id, "cached");

    std::filesystem::remove(home.data_folder() / "catalog.cache.json");
    auto fetched = current_catalog(forced_refresh);
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->products.at(0).id, "fresh");
    // Without a file it has to fetch. The product names no repo, so the manifest is the whole
    // traffic.
    EXPECT_EQ(site.request_count(), 1u);
}

TEST_F(CatalogFetch, ConcurrentForcedFetchesGoOutOnceAndConcurrentWritesLeaveAWholeCache)
{
    manifest(R"({"products":[{"id":"a","repo":"o/a"},{"id":"b","repo":"o/b"}]})");
    release("o/a", R"({"tag_name":"v1.0.0"})");
    write_cache(jan_1_2026);
    // Each thread assigns its own element, so the results need no lock. They start as failures, so
    // a load that did not run could not pass as a success.
    std::vector<Result<Catalog>> results(8, fail("not run"));
    {
        std::vector<std::thread> threads;
        for (auto& result : results)
            threads.emplace_back([&] { result = load(true); });
        for (auto& thread : threads)
            thread.join();
    }
    // The monotonic clock stands still, so the eight loads happen at one instant. Claiming the
    // mark must be atomic: one load goes out and the other seven get the cache that was written
    // beforehand.
    EXPECT_EQ(manifest_requests(), 1u);
    EXPECT_EQ(std::count_if(results.begin(), results.end(), [](auto& r) { return r && !r->offline; }), 1);

    // Unforced fetches of a stale cache all go out; each rewrites the file, which stays whole.
    unix_time = jan_1_2026 + 86400;
    write_cache(jan_1_2026);
    {
        std::vector<std::thread> threads;
        for (auto& result : results)
            threads.emplace_back([&] { result = load(false); });
        for (auto& thread : threads)
            thread.join();
    }
    EXPECT_EQ(manifest_requests(), 1u + results.size());
    for (auto& result : results)
        EXPECT_TRUE(result && !result->offline);
    auto cache = read_catalog_cache();
    ASSERT_TRUE(cache);
    // Two products come from the manifest; the cache written before the threads started held one.
    EXPECT_EQ(cache->catalog.products.size(), 2u);
}

} // namespace
