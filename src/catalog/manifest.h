#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "catalog/catalog.h"
#include "support/json.h"

namespace velmora {

// The maker's product manifest ("/api/products.json"), looser than the catalog: absent members
// take defaults. A wrong type anywhere still rejects the whole document.
struct ManifestChannel {
    std::string kind; // may be empty: the channel's default kind applies
    std::string url;
    std::optional<uint64_t> size;
    std::optional<std::string> sha256;
};

struct ManifestProduct {
    std::string id;
    std::string name;
    std::string family;
    std::string tagline;
    std::string icon;
    std::string version;
    std::optional<std::string> description;
    std::optional<std::string> repo;
    std::optional<std::string> released_at;
    std::optional<ManifestChannel> official;
    std::optional<ManifestChannel> github;
};

struct ProductManifest {
    uint32_t schema_version = 1; // read, not used
    std::string updated_at; // read, not used: a catalog is dated by its fetch
    std::vector<ManifestProduct> products;
};

tl::expected<ProductManifest, std::string> decode_manifest(const Json& value);

// The manifest's channel with `default_kind` where it states none.
ProductChannel to_product_channel(const ManifestChannel& channel, const char* default_kind);

// A catalog product from a manifest entry alone, before any release information: `official`
// defaults to an "msi" channel without address, `github` stays absent unless stated, the version
// source is the manifest.
Product product_from_manifest(const ManifestProduct& entry);

} // namespace velmora
