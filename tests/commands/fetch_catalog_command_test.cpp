#include <cctype>
#include <gtest/gtest.h>

#include "commands/app_state.h"
#include "commands/bridge_protocol.h"
#include "commands/dispatcher.h"
#include "helpers/child_process.h"
#include "helpers/temp_home.h"
#include "helpers/test_server.h"

using namespace velmora;
using test::Scheme;
using test::ScopedEnv;
using test::TestServer;

namespace {

// Slate names a repo and so gets a release lookup; Quill has none, which is why a full fetch makes
// two requests and not three. Quill also lacks "official", which the merged catalog fills with
// kind "msi", an empty url and nulls.
constexpr const char* manifest_text = R"({"products":[
    {"id":"slate","name":"Slate","family":"office","tagline":"Write.","repo":"liros/slate","icon":"/icons/slate.png",
     "version":"1.2.0","official":{"url":"https://liros.studio/slate.msi","size":4096,"sha256":"ef"}},
    {"id":"quill","name":"Quill","family":"creation","tagline":"Sketch.","icon":"/icons/quill.png","version":"0.9.0"}]})";
// The release is newer than the manifest's 1.2.0, so the merged entry takes 1.3.0, without the
// "v", and names GitHub as the version's source. The asset carries no digest, hence the null
// sha256 in the result.
constexpr const char* release_text = R"({"tag_name":"v1.3.0","assets":[
    {"name":"Slate-1.3.0-portable.zip","browser_download_url":"https://g/slate.zip","size":2048}]})";

// The catalog the two documents above merge into, without its time stamp.
constexpr const char* merged_products
    = R"([{"id":"slate","name":"Slate","family":"office","tagline":"Write.",)"
      R"("description":null,"repo":"liros/slate","icon":"/icons/slate.png","version":"1.3.0","versionSource":"GitHub",)"
      R"("releasedAt":null,"official":{"kind":"msi","url":"https://liros.studio/slate.msi","size":4096,"sha256":"ef"},)"
      R"("github":{"kind":"portable","url":"https://g/slate.zip","size":2048,"sha256":null}},{"id":"quill",)"
      R"("name":"Quill","family":"creation","tagline":"Sketch.","description":null,"repo":null,"icon":"/icons/quill.png",)"
      R"("version":"0.9.0","versionSource":"官网","releasedAt":null,"official":{"kind":"msi","url":"","size":null,)"
      R"("sha256":null},"github":null}])";

// Members are built in the order they are declared: site has to come before the two ScopedEnv
// members, which take their values from its address.
class FetchCatalogCommand : public testing::Test {
protected:
    test::TempHome home;
    TestServer site{Scheme::Https};
    ScopedEnv site_env{"VELMORA_OFFICIAL_SITE", site.base_url()};
    // The API on the same server, under a path of its own.
    ScopedEnv api_env{"VELMORA_GITHUB_API", site.url("/api.github")};
    AppState state;
    CommandEnv env{state, {}, {}, {}};

    // Registers the two good replies; a test that needs a failing site replaces one of them before
    // it runs the command.
    void SetUp() override
    {
        site.reply("/api/products.json", 200, manifest_text);
        site.reply("/api.github/repos/liros/slate/releases/latest", 200, release_text);
    }

    std::filesystem::path cache_path() const { return home.data_folder() / "catalog.cache.json"; }
};

// The answer's time stamp, checked for its form "YYYY-MM-DDTHH:MM:SSZ" (no std::regex: GCC 12
// warns inside it under the sanitizers).
std::string time_stamp_of(const std::string& compact)
{
    const std::string head = R"({"updatedAt":")";
    const std::string form = "dddd-dd-ddTdd:dd:ddZ";
    // rfind with position 0 is a "starts with" test. On another beginning the stamp stays empty,
    // so the size check fails and the loop below is never entered; a text that is cut short fails
    // in the same way.
    std::string stamp = compact.rfind(head, 0) == 0 ? compact.substr(head.size(), form.size()) : "";
    bool fits = stamp.size() == form.size();
    // A "d" in the form stands for one digit, and every other character must match itself. Only
    // the shape is checked, so a month of 99 would pass. The cast matters because isdigit is
    // undefined for negative char values.
    for (size_t i = 0; fits && i < form.size(); ++i)
        fits = form[i] == 'd' ? std::isdigit(static_cast<unsigned char>(stamp[i])) != 0 : stamp[i] == form[i];
    EXPECT_TRUE(fits) << compact;
    return stamp;
}

TEST_F(FetchCatalogCommand, AnswersTheMergedCatalogThenTheCacheOffline)
{
    // The extra key "unknown" must be ignored, not refused.
    auto first = run_command("fetch_catalog", Json::parse(R"({"force":false,"unknown":1})"), env);
    ASSERT_TRUE(first.ok) << first.error;
    auto text = dump_compact(first.value);
    auto stamp = time_stamp_of(text);
    // Comparing the compact text, not parsed values, also pins the order of the keys and the nulls
    // that are written out.
    EXPECT_EQ(text, R"({"updatedAt":")" + stamp + R"(","offline":false,"products":)" + merged_products + "}");
    EXPECT_EQ(site.request_count(), 2u);

    // The cached answer keeps the first fetch's time stamp and differs only in "offline", which is
    // now true.
    auto second = run_command("fetch_catalog", Json::parse(R"({"force":false})"), env);
    ASSERT_TRUE(second.ok);
    EXPECT_EQ(dump_compact(second.value),
        R"({"updatedAt":")" + stamp + R"(","offline":true,"products":)" + merged_products + "}");
    EXPECT_EQ(site.request_count(), 2u);
}

TEST_F(FetchCatalogCommand, ArgumentsAndErrorsAsThePageSeesThem)
{
    // Replaces the good manifest reply from SetUp, so that a fetch fails at its first request.
    site.reply("/api/products.json", 503, "busy");
    struct Case {
        const char* args;
        const char* error;
    } cases[] = {
        {"{}", "command fetch_catalog missing required key force"},
        {R"({"force":"true"})",
            "invalid args `force` for command `fetch_catalog`: invalid type: string \"true\", expected a boolean"},
        {R"({"force":0})",
            "invalid args `force` for command `fetch_catalog`: invalid type: integer `0`, expected a boolean"},
        {R"({"force":true})", "官网清单返回 HTTP 503。本地暂无缓存，请检查网络后点「刷新」重试。"},
        {R"({"force":false})", "官网清单返回 HTTP 503。本地暂无缓存，请检查网络后点「刷新」重试。"},
    };
    for (auto& c : cases) {
        auto answer = run_command("fetch_catalog", Json::parse(c.args), env);
        ASSERT_FALSE(answer.ok) << c.args;
        EXPECT_EQ(answer.error, c.error);
    }
    // Three of the five cases are refused for their arguments before any request. The other two
    // each ask for the manifest, get the 503 and stop before the release lookup: 2 requests in
    // all.
    EXPECT_EQ(site.request_count(), 2u);
    // A failed fetch must not leave a cache file, or the next call would have something to serve.
    EXPECT_FALSE(std::filesystem::exists(cache_path()));
}

// The page tells failures apart by their kind, not their words: the bridge's envelope carries it
// beside the unchanged text.
TEST_F(FetchCatalogCommand, FetchErrorsCarryTheirKindToTheBridge)
{
    std::string unreachable;
    std::optional<ScopedEnv> moved;
    {
        TestServer gone;
        unreachable = gone.base_url();
    }
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string members;
    } cases[] = {
        {"a status", [&] { site.reply("/api/products.json", 503, "busy"); }, R"("errorKind":"http","httpStatus":503)"},
        {"not a manifest", [&] { site.reply("/api/products.json", 200, "{"); }, R"("errorKind":"server")"},
        {"no server", [&] { moved.emplace("VELMORA_OFFICIAL_SITE", unreachable); },
            R"("errorKind":"network","networkCause":"refused")"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        auto answer = run_command("fetch_catalog", Json::parse(R"({"force":false})"), env);
        ASSERT_FALSE(answer.ok);
        EXPECT_TRUE(answer.error.ends_with("本地暂无缓存，请检查网络后点「刷新」重试。")) << answer.error;
        EXPECT_EQ(dump_compact(encode_bridge_reply(7, answer)),
            R"({"id":7,"err":)" + Json(answer.error).dump() + "," + c.members + "}");
    }
}

TEST_F(FetchCatalogCommand, FromTheCommandLineWritesTheCacheAndServesItAgainWithoutARequest)
{
    // Each run is a process of its own, so only the cache file can carry the catalog from this
    // call to the second one.
    auto first = test::run_velmora({"call", "fetch_catalog", R"({"force":false})"});
    ASSERT_EQ(first.exit_code, 0) << first.err;
    auto stamp = time_stamp_of(first.out);
    EXPECT_EQ(first.out, R"({"updatedAt":")" + stamp + R"(","offline":false,"products":)" + merged_products + "}\n");
    EXPECT_EQ(site.request_count(), 2u);

    // The file: the same catalog, two-space indented, with its fetch time twice, no final line break.
    auto file = test::read_file(cache_path());
    ASSERT_TRUE(file);
    auto parsed = parse_json(*file);
    ASSERT_TRUE(parsed);
    // The epoch value cannot be known beforehand, so its type is checked here and the value itself
    // is copied into the expected document.
    ASSERT_TRUE((*parsed)["fetchedAtEpoch"].is_number_unsigned());
    // Json keeps keys in the order they are added, so these assignments must follow the order in
    // the file.
    Json expected = Json::object();
    expected["fetchedAt"] = stamp;
    expected["fetchedAtEpoch"] = (*parsed)["fetchedAtEpoch"];
    expected["catalog"] = Json::parse(first.out);
    EXPECT_EQ(*file, expected.dump(2));
    EXPECT_FALSE(file->ends_with("\n"));
    // The text up to the stamp is 18 characters long, which leaves the first two digits of the
    // year to make 20.
    EXPECT_EQ(file->substr(0, 20), "{\n  \"fetchedAt\": \"" + stamp.substr(0, 2));

    auto second = test::run_velmora({"call", "fetch_catalog", R"({"force":false})"});
    ASSERT_EQ(second.exit_code, 0) << second.err;
    EXPECT_EQ(second.out, R"({"updatedAt":")" + stamp + R"(","offline":true,"products":)" + merged_products + "}\n");
    EXPECT_EQ(site.request_count(), 2u);
    // Serving from the cache leaves the file as it was, byte for byte.
    EXPECT_EQ(test::read_file(cache_path()), file);
}

} // namespace
