/*
 * Feeds literal JSON and version text to the catalog's readers and checks the records, or the
 * exact error texts, that come back. Most cases take one path: text goes through `parse` into a
 * Json, a decoder turns that into a record or an error naming the member's place, and an encoder
 * writes the record back. Encoded results are compared as compact text, so the order of members
 * counts as much as their values. The last test leaves JSON aside and builds releases in memory to
 * check which asset is chosen. The tests share constants and helpers but no changing state.
 */
#include "catalog/catalog.h"
#include "catalog/github_release.h"
#include "catalog/manifest.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Bad text in a test is reported here but doesn't stop the test: the caller goes on with a null
// Json, so a decoder failure after it is only a consequence.
Json parse(const char* text)
{
    auto value = parse_json(text);
    EXPECT_TRUE(value) << text;
    return value.value_or(Json());
}

// Each dot-separated part is read on its own, so a bad part becomes 0 without moving the others:
// "1.x.3" gives 1, 0, 3 and "1..3" gives the same. Leading small v's are dropped, a capital V is
// not, which makes the first part of "V1.0" unreadable. A number too big for 64 bits counts as 0
// and is not clamped, while the largest that fits is kept.
TEST(ParseVersion, ReadsThreeNumbersAndZeroForAnythingUnreadable)
{
    struct Case {
        const char* text;
        VersionNumbers numbers;
    } cases[] = {
        {"v1.2.3", {1, 2, 3}},
        {"vv2.0", {2, 0, 0}},
        {"V1.0", {0, 0, 0}},
        {"1.x.3", {1, 0, 3}},
        {"2.0.0-rc.1", {2, 0, 0}},
        {"1.2.3-beta", {1, 2, 3}},
        {"", {0, 0, 0}},
        {"99999999999999999999.1.1", {0, 1, 1}},
        {"18446744073709551615.+7.-1", {18446744073709551615u, 7, 0}},
        {"1.2.3.9", {1, 2, 3}},
        {" 1.2", {0, 2, 0}},
        {"1..3", {1, 0, 3}},
    };
    for (auto& c : cases)
        EXPECT_EQ(parse_version(c.text), c.numbers) << '"' << c.text << '"';
    // A fourth number is ignored, so versions that differ only there compare as equal and neither
    // is newer.
    EXPECT_EQ(parse_version("1.2.3"), parse_version("1.2.3.9"));
    // The earlier number decides: 1 beats 0 in the second place, whatever the third says.
    EXPECT_GT(parse_version("2.1.0"), parse_version("2.0.9"));
    // Parts compare as numbers. As text, "1.10.0" would sort before "1.9.9".
    EXPECT_GT(parse_version("1.10.0"), parse_version("1.9.9"));
}

// Holds every member a product can have, in the order the encoder writes them, which the round
// trip below relies on. `extra` is there to be ignored, and the GitHub channel has nulls where the
// official one has values.
constexpr const char* full_product = R"({
  "id": "inkwell", "name": "Inkwell", "family": "creation", "tagline": "Draw.",
  "description": "Long text", "repo": "liros/inkwell", "icon": "/icons/inkwell.png", "version": "2.0.9",
  "versionSource": "GitHub", "releasedAt": "2026-01-02",
  "official": {"kind": "msi", "url": "https://liros.studio/inkwell.msi", "size": 1024, "sha256": "ab12"},
  "github": {"kind": "portable", "url": "", "size": null, "sha256": null},
  "extra": {"ignored": true}
})";

// A cache around one product, with `product` in its products.
std::string cache_with(const std::string& product)
{
    // The product text is pasted in unchecked, so it must be valid JSON by itself. `unknown` shows
    // that members outside the record are passed over at this level too.
    return R"({"fetchedAt":"2026-01-01T00:00:00Z","fetchedAtEpoch":1767225600,"unknown":1,)"
           R"("catalog":{"updatedAt":"2026-01-01T00:00:00Z","offline":false,"products":[)"
        + product + "]}}";
}

// `full_product` with one member replaced (value given) or removed (value empty).
std::string product_with(const std::string& key, const std::string& value)
{
    // `value` is JSON text, so a string must bring its own quotes. Passing "null" keeps the member
    // with a null in it, which for a required member gives a different error than leaving it out.
    Json product = parse(full_product);
    if (value.empty())
        product.erase(key);
    else
        product[key] = parse(value.c_str());
    return dump_compact(product);
}

// A missing member is reported at the object that lacks it, `catalog.products[0]`, while a wrong
// value is reported at the member itself, `catalog.products[0].name`. Optional members may be null
// or absent, but null in a required one is a type error.
TEST(CatalogCache, DecodesStrictlyWithOptionalMembersAsNull)
{
    struct Case {
        std::string product;
        const char* error; // nullptr: decodes
    } cases[] = {
        {full_product, nullptr},
        {product_with("github", ""), nullptr},
        {product_with("description", "null"), nullptr},
        {product_with("official", R"({"kind":"msi","url":""})"), nullptr},
        {product_with("versionSource", R"("官网")"), nullptr},
        {product_with("icon", ""), "missing field `icon` at catalog.products[0]"},
        {product_with("versionSource", R"("official")"),
            "unknown variant \"official\", expected `官网` or `GitHub` at catalog.products[0].versionSource"},
        {product_with("official", ""), "missing field `official` at catalog.products[0]"},
        {product_with("official", R"({"url":""})"), "missing field `kind` at catalog.products[0].official"},
        {product_with("github", R"({"kind":"portable","url":"","size":-1})"),
            "invalid value: integer `-1`, expected u64 at catalog.products[0].github.size"},
        {product_with("name", "null"), "invalid type: null, expected a string at catalog.products[0].name"},
        {product_with("repo", "7"), "invalid type: integer `7`, expected a string at catalog.products[0].repo"},
    };
    for (auto& c : cases) {
        auto decoded = decode_catalog_cache(parse(cache_with(c.product).c_str()));
        if (!c.error) {
            // The message is only evaluated when the check fails, so `error()` is not called on a
            // result that holds a value.
            EXPECT_TRUE(decoded) << c.product << ": " << decoded.error();
            continue;
        }
        // Has to end the test on a failure, because the next line reads the error.
        ASSERT_FALSE(decoded) << c.product;
        EXPECT_EQ(decoded.error(), c.error);
    }

    auto whole = decode_catalog_cache(parse(cache_with(full_product).c_str()));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->fetched_at_epoch, 1767225600u);
    auto& p = whole->catalog.products.at(0);
    EXPECT_EQ(p.version_source, VersionSource::GitHub);
    EXPECT_EQ(p.official.size, 1024u);
    ASSERT_TRUE(p.github);
    // A null size leaves the channel present with no size; a missing `github`, checked below,
    // leaves no channel at all.
    EXPECT_EQ(p.github->size, std::nullopt);
    auto without_github = decode_catalog_cache(parse(cache_with(product_with("github", "")).c_str()));
    EXPECT_FALSE(without_github->catalog.products.at(0).github);

    // In turn: no epoch, an epoch given as text, no `offline`, and an array in place of the
    // object. Unlike the manifest, the cache has no defaults for these.
    for (auto* broken : {R"({"fetchedAt":"x","catalog":{"updatedAt":"","offline":false,"products":[]}})",
             R"({"fetchedAt":"x","fetchedAtEpoch":"1","catalog":{"updatedAt":"","offline":false,"products":[]}})",
             R"({"fetchedAt":"x","fetchedAtEpoch":1,"catalog":{"updatedAt":"","products":[]}})", R"([])"})
        EXPECT_FALSE(decode_catalog_cache(parse(broken))) << broken;
}

TEST(CatalogCache, EncodesInRecordOrderWithEveryNullWritten)
{
    // Members not set here show the record's own defaults in the output: nulls, and 官网 as the
    // version source.
    Product product;
    product.id = "slate";
    product.name = "Slate";
    product.family = "office";
    product.tagline = "Write.";
    product.icon = "/icons/slate.png";
    product.version = "1.0.0";
    product.official = {"msi", "", std::nullopt, std::nullopt};
    CatalogCache cache{"2026-01-01T00:00:00Z", 1767225600, {"2026-01-01T00:00:00Z", false, {product}}};
    EXPECT_EQ(dump_compact(encode_catalog_cache(cache)),
        R"({"fetchedAt":"2026-01-01T00:00:00Z","fetchedAtEpoch":1767225600,"catalog":{"updatedAt":"2026-01-01T00:00:00Z",)"
        R"("offline":false,"products":[{"id":"slate","name":"Slate","family":"office","tagline":"Write.",)"
        R"("description":null,"repo":null,"icon":"/icons/slate.png","version":"1.0.0","versionSource":"官网",)"
        R"("releasedAt":null,"official":{"kind":"msi","url":"","size":null,"sha256":null},"github":null}]}})");

    // Decodes, encodes and decodes again, so a member lost or altered on the way shows up against
    // the original text. `extra` is erased from the original because the first decode already
    // drops it.
    auto again
        = decode_catalog_cache(encode_catalog_cache(*decode_catalog_cache(parse(cache_with(full_product).c_str()))));
    ASSERT_TRUE(again);
    auto reencoded = encode_product(again->catalog.products.at(0));
    Json original = parse(full_product);
    original.erase("extra");
    EXPECT_EQ(dump_compact(reencoded), dump_compact(original));
}

// A manifest may leave out nearly anything, even `products`, but a member that is present must
// have the right type.
TEST(Manifest, AbsentMembersTakeDefaultsAndWrongTypesReject)
{
    auto only_id = decode_manifest(parse(R"({"products":[{"id":"a"}]})"));
    ASSERT_TRUE(only_id) << only_id.error();
    EXPECT_EQ(only_id->schema_version, 1u);
    Product product = product_from_manifest(only_id->products.at(0));
    EXPECT_EQ(dump_compact(encode_product(product)),
        R"({"id":"a","name":"","family":"","tagline":"","description":null,"repo":null,"icon":"","version":"",)"
        R"("versionSource":"官网","releasedAt":null,"official":{"kind":"msi","url":"","size":null,"sha256":null},)"
        R"("github":null})");

    // The default kind depends on the channel: product a gets msi for official and portable for
    // GitHub. Product b keeps the kinds it names, and c shows that null acts like an absent
    // channel: official is filled in, GitHub stays empty.
    auto channels = decode_manifest(parse(R"({"schemaVersion":3,"updatedAt":"x","products":[
        {"id":"a","official":{"url":"https://o/a.msi"},"github":{"url":"https://g/a.zip","size":5}},
        {"id":"b","official":{"kind":"exe","url":""},"github":{"kind":"tarball"}},
        {"id":"c","official":null,"github":null}]})"));
    ASSERT_TRUE(channels) << channels.error();
    auto a = product_from_manifest(channels->products[0]);
    EXPECT_EQ(a.official.kind, "msi");
    ASSERT_TRUE(a.github);
    EXPECT_EQ(a.github->kind, "portable");
    EXPECT_EQ(a.github->size, 5u);
    auto b = product_from_manifest(channels->products[1]);
    EXPECT_EQ(b.official.kind, "exe");
    EXPECT_EQ(b.github->kind, "tarball");
    auto c = product_from_manifest(channels->products[2]);
    EXPECT_EQ(c.official.kind, "msi");
    EXPECT_FALSE(c.github);

    EXPECT_TRUE(decode_manifest(parse("{}")));
    // 4294967296 is one more than a u32 can hold. An error at the root, as for `[1]`, has no "at"
    // part.
    struct Case {
        const char* text;
        const char* error;
    } broken[] = {
        {R"({"products":[{"id":5}]})", "invalid type: integer `5`, expected a string at products[0].id"},
        {R"({"products":[{"github":{"size":-3}}]})",
            "invalid value: integer `-3`, expected u64 at products[0].github.size"},
        {R"({"products":[{"official":{"size":"5"}}]})",
            "invalid type: string \"5\", expected u64 at products[0].official.size"},
        {R"({"schemaVersion":4294967296})", "invalid value: integer `4294967296`, expected u32 at schemaVersion"},
        {R"({"products":{}})", "invalid type: map, expected a sequence at products"},
        {R"([1])", "invalid type: sequence, expected struct ProductManifest"},
    };
    for (auto& c : broken) {
        auto decoded = decode_manifest(parse(c.text));
        ASSERT_FALSE(decoded) << c.text;
        EXPECT_EQ(decoded.error(), c.error);
    }
}

// The tag is required and the asset list is not, but each listed asset needs a name and a download
// URL. Its size may be null, never negative.
TEST(Release, ReadsTagAndAssetsOnly)
{
    auto without_assets = decode_release(parse(R"({"tag_name":"v1.0.0","name":"ignored","draft":false})"));
    ASSERT_TRUE(without_assets);
    EXPECT_TRUE(without_assets->assets.empty());

    auto full = decode_release(parse(R"({"tag_name":"v2","assets":[
        {"name":"a.zip","browser_download_url":"https://g/a.zip","size":10,"content_type":"x"},
        {"name":"b.zip","browser_download_url":"https://g/b.zip","size":null}]})"));
    ASSERT_TRUE(full);
    ASSERT_EQ(full->assets.size(), 2u);
    EXPECT_EQ(full->assets[0].size, 10u);
    EXPECT_EQ(full->assets[1].size, std::nullopt);

    for (auto* broken : {R"({"assets":[]})", R"({"tag_name":"v1","assets":[{"name":"a.zip"}]})",
             R"({"tag_name":"v1","assets":[{"name":"a.zip","browser_download_url":"u","size":-1}]})",
             R"({"tag_name":1})"})
        EXPECT_FALSE(decode_release(parse(broken))) << broken;
}

// A name containing "portable" in any letter case wins over zips, whatever its position or
// extension: the .7z is taken although "tool.zip" is also there. Otherwise the first name ending
// in .zip is taken, so "tool.zip.sha256" doesn't count and that release yields nothing.
TEST(Release, PicksAPortableAssetBeforeAnyZip)
{
    auto release = [](std::vector<std::string> names) {
        Release r{"v1", {}};
        for (auto& name : names)
            r.assets.push_back({name, "https://g/" + name, std::nullopt, std::nullopt});
        return r;
    };
    struct Case {
        std::vector<std::string> names;
        const char* chosen; // nullptr: none
    } cases[] = {
        {{"Tool-setup.msi", "Tool-Portable-x64.7z", "tool.zip"}, "Tool-Portable-x64.7z"},
        {{"Tool-setup.msi", "tool.zip", "other.zip"}, "tool.zip"},
        {{"Tool.ZIP"}, "Tool.ZIP"},
        {{"TOOL-PORTABLE.EXE", "x.zip"}, "TOOL-PORTABLE.EXE"},
        {{"Tool-setup.msi", "tool.zip.sha256"}, nullptr},
        {{}, nullptr},
    };
    for (auto& c : cases) {
        auto picked = pick_release_asset(release(c.names));
        if (!c.chosen) {
            EXPECT_FALSE(picked);
            continue;
        }
        ASSERT_TRUE(picked);
        EXPECT_EQ(picked->name, c.chosen);
    }
}

} // namespace
