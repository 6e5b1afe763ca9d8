/*
 * Converts catalog records between their structs and JSON, and parses version numbers and checks
 * digests for them. Decoding runs top down: a catalog reader calls the product reader for each
 * array item, which calls the channel reader. Each level passes its path along and hands back an
 * optional error text, where no value means success. The encoders mirror that nesting with the
 * same member names, so a member changed on one side must change on the other or the cache stops
 * decoding.
 */
#include "catalog/catalog.h"

#include <charconv>

#include "base/utf8.h"
#include "support/strict_reader.h"

namespace velmora {

namespace {

// These texts are stored in the JSON and are matched exactly when read back; changing one makes
// existing cache files fail to decode.
constexpr const char* official_source = "官网";
constexpr const char* github_source = "GitHub";

std::optional<std::string> read_channel(const Json& value, const std::string& path, ProductChannel& out)
{
    StrictReader r(value, path, "struct ProductChannel");
    r.string("kind", out.kind, true);
    r.string("url", out.url, true);
    r.nullable_number("size", 64, out.size);
    r.nullable_string("sha256", out.sha256);
    return r.error();
}

std::optional<std::string> read_version_source(const Json& value, const std::string& path, VersionSource& out)
{
    std::string text;
    // The type check comes first because the get below presumes a string.
    if (auto error = check_string(value))
        return *error + " at " + path;
    text = value.get<std::string>();
    if (text == official_source)
        out = VersionSource::Official;
    else if (text == github_source)
        out = VersionSource::GitHub;
    else
        return "unknown variant " + dump_compact(value) + ", expected `官网` or `GitHub` at " + path;
    return std::nullopt;
}

// On an error the product may be half filled. The public decoders return only the error then, so
// the partial record goes no further.
std::optional<std::string> read_product(const Json& value, const std::string& path, Product& out)
{
    StrictReader r(value, path, "struct Product");
    r.string("id", out.id, true);
    r.string("name", out.name, true);
    r.string("family", out.family, true);
    r.string("tagline", out.tagline, true);
    r.nullable_string("description", out.description);
    r.nullable_string("repo", out.repo);
    r.string("icon", out.icon, true);
    r.string("version", out.version, true);
    // Looked up only while no earlier member has failed, since this member is read by hand and not
    // through one of the reader's typed calls.
    if (r.ok()) {
        auto it = value.find("versionSource");
        if (it == value.end())
            r.take("missing field `versionSource` at " + path);
        else
            r.take(read_version_source(*it, path + ".versionSource", out.version_source));
    }
    r.nullable_string("releasedAt", out.released_at);
    r.object("official", StrictReader::Presence::Required,
        [&](const Json& v, const std::string& p) { return read_channel(v, p, out.official); });
    out.github.reset();
    // The channel is created inside the callback, so it stays empty unless the reader calls it for
    // a value.
    r.object("github", StrictReader::Presence::Nullable,
        [&](const Json& v, const std::string& p) { return read_channel(v, p, out.github.emplace()); });
    return r.error();
}

std::optional<std::string> read_catalog(const Json& value, const std::string& path, Catalog& out)
{
    StrictReader r(value, path, "struct Catalog");
    r.string("updatedAt", out.updated_at, true);
    r.boolean("offline", out.offline, true);
    out.products.clear();
    // Each item is decoded in place into a new last element, which keeps the order of the array.
    r.array("products", StrictReader::Presence::Required,
        [&](const Json& item, const std::string& p) { return read_product(item, p, out.products.emplace_back()); });
    return r.error();
}

// One piece of a version: the text before its first "-", as an unsigned decimal, or 0.
uint64_t version_piece(std::string_view piece)
{
    // "3-beta" is cut to "3"; without a "-" find gives npos and substr keeps the whole piece.
    piece = piece.substr(0, piece.find('-'));
    // from_chars accepts no leading "+", so one is removed by hand; a second makes the piece 0.
    if (!piece.empty() && piece.front() == '+')
        piece.remove_prefix(1);
    if (piece.empty())
        return 0;
    uint64_t number = 0;
    auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), number);
    // Trailing characters and overflow both count as unreadable: "12a" stops at the "a" and gives
    // 0, not 12.
    if (error != std::errc() || end != piece.data() + piece.size())
        return 0;
    return number;
}

} // namespace

std::string_view version_source_text(VersionSource source)
{
    return source == VersionSource::GitHub ? github_source : official_source;
}

Json encode_channel(const ProductChannel& channel)
{
    Json out = Json::object();
    out["kind"] = channel.kind;
    out["url"] = channel.url;
    out["size"] = nullable(channel.size);
    out["sha256"] = nullable(channel.sha256);
    return out;
}

Json encode_product(const Product& p)
{
    Json out = Json::object();
    out["id"] = p.id;
    out["name"] = p.name;
    out["family"] = p.family;
    out["tagline"] = p.tagline;
    out["description"] = nullable(p.description);
    out["repo"] = nullable(p.repo);
    out["icon"] = p.icon;
    out["version"] = p.version;
    out["versionSource"] = std::string(version_source_text(p.version_source));
    out["releasedAt"] = nullable(p.released_at);
    out["official"] = encode_channel(p.official);
    // An absent channel is written as null, so the member is present in every encoded product.
    out["github"] = p.github ? encode_channel(*p.github) : Json(nullptr);
    return out;
}

Json encode_catalog(const Catalog& catalog)
{
    Json products = Json::array();
    for (auto& product : catalog.products)
        products.push_back(encode_product(product));
    Json out = Json::object();
    out["updatedAt"] = catalog.updated_at;
    out["offline"] = catalog.offline;
    out["products"] = std::move(products);
    return out;
}

Json encode_catalog_cache(const CatalogCache& cache)
{
    Json out = Json::object();
    out["fetchedAt"] = cache.fetched_at;
    out["fetchedAtEpoch"] = cache.fetched_at_epoch;
    out["catalog"] = encode_catalog(cache.catalog);
    return out;
}

tl::expected<Catalog, std::string> decode_catalog(const Json& value)
{
    // The empty path stands for the root; nested members append their own names to it.
    Catalog catalog;
    if (auto error = read_catalog(value, "", catalog))
        return tl::unexpected(*error);
    return catalog;
}

tl::expected<CatalogCache, std::string> decode_catalog_cache(const Json& value)
{
    CatalogCache cache;
    StrictReader r(value, "", "struct CatalogCache");
    r.string("fetchedAt", cache.fetched_at, true);
    r.number("fetchedAtEpoch", 64, cache.fetched_at_epoch, true);
    // Reuses the catalog reader with the path it is given, so an error inside the nested catalog
    // names its place within the cache record.
    r.object("catalog", StrictReader::Presence::Required,
        [&](const Json& v, const std::string& p) { return read_catalog(v, p, cache.catalog); });
    if (r.error())
        return tl::unexpected(*r.error());
    return cache;
}

VersionNumbers parse_version(std::string_view text)
{
    while (!text.empty() && text.front() == 'v')
        text.remove_prefix(1);
    VersionNumbers numbers{0, 0, 0};
    // "v1.4.2-beta" gives {1, 4, 2} and "2.0" gives {2, 0, 0}. The dots are split before the "-"
    // is cut, so "1.2-rc.5" gives {1, 2, 5}. A fourth piece is ignored. The array compares element
    // by element, so 1.10.0 ranks above 1.9.0.
    for (size_t i = 0; i < numbers.size(); ++i) {
        size_t dot = text.find('.');
        numbers[i] = version_piece(text.substr(0, dot));
        if (dot == std::string_view::npos)
            break;
        text.remove_prefix(dot + 1);
    }
    return numbers;
}

bool is_sha256_hex(std::string_view text)
{
    std::string digest = trim(text);
    // The length is tested after trimming, so a digest followed by a line break still passes.
    if (digest.size() != 64)
        return false;
    for (char c : digest) {
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex)
            return false;
    }
    return true;
}

bool has_download(const ProductChannel& channel)
{
    // A missing digest is accepted, but one that is present and empty is not: it has no 64 digits,
    // so the channel counts as having no download.
    return !channel.url.empty() && (!channel.sha256 || is_sha256_hex(*channel.sha256));
}

} // namespace velmora
