#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "support/json.h"

namespace velmora {

// One download channel of a product.
struct ProductChannel {
    std::string kind; // "msi" or "portable"; any other text is carried through
    std::string url; // empty: no address yet
    std::optional<uint64_t> size;
    std::optional<std::string> sha256; // hexadecimal
};

// Where a product's version came from: the maker's manifest, or a newer GitHub release.
enum class VersionSource { Official, GitHub };

struct Product {
    std::string id;
    std::string name;
    std::string family;
    std::string tagline;
    std::optional<std::string> description;
    std::optional<std::string> repo; // "owner/name"
    std::string icon;
    std::string version;
    VersionSource version_source = VersionSource::Official;
    std::optional<std::string> released_at;
    ProductChannel official;
    std::optional<ProductChannel> github;
};

struct Catalog {
    std::string updated_at; // UTC time of the fetch that produced the products
    bool offline = false; // served from the cache file
    std::vector<Product> products; // in manifest order
};

// The content of "catalog.cache.json".
struct CatalogCache {
    std::string fetched_at;
    uint64_t fetched_at_epoch = 0; // seconds since 1970; the cache's age is measured from it
    Catalog catalog;
};

// Whether `text`, with white space trimmed at both ends, is a SHA-256 digest: 64 hexadecimal
// digits of either case.
bool is_sha256_hex(std::string_view text);

// A channel has a download when it has an address and its digest, if it states one, can be checked:
// a file that could never match is not worth fetching.
bool has_download(const ProductChannel& channel);

// Encoding keeps the members in record order and writes every absent value as null.
Json encode_channel(const ProductChannel& channel);
Json encode_product(const Product& product);
Json encode_catalog(const Catalog& catalog);
Json encode_catalog_cache(const CatalogCache& cache);

// Strict decoding of the cache's records: a missing required member, a wrong type, a number out of
// range or an unknown version source rejects the whole value, with the decoder's description.
tl::expected<Catalog, std::string> decode_catalog(const Json& value);
tl::expected<CatalogCache, std::string> decode_catalog_cache(const Json& value);

std::string_view version_source_text(VersionSource source);

// Version text to three numbers for comparison: leading lower-case "v"s dropped, the first three
// dot-separated pieces (missing ones 0), each cut at its first "-" and read as an unsigned 64-bit
// decimal with an optional "+"; anything unreadable is 0.
using VersionNumbers = std::array<uint64_t, 3>;
VersionNumbers parse_version(std::string_view text);

} // namespace velmora
