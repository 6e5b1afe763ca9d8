/*
 * Decodes the product manifest and turns its entries into catalog products. decode_manifest reads
 * the products array through read_product, which passes the two optional channels to read_channel;
 * an error at any depth drops the whole manifest. Channel defaults are applied only later, by
 * product_from_manifest, so a decoded entry still shows an empty kind as empty.
 */
#include "catalog/manifest.h"

#include "support/strict_reader.h"

namespace velmora {

namespace {

std::optional<std::string> read_channel(const Json& value, const std::string& path, ManifestChannel& out)
{
    StrictReader r(value, path, "struct ManifestChannel");
    r.string("kind", out.kind, false);
    r.string("url", out.url, false);
    r.nullable_number("size", 64, out.size);
    r.nullable_string("sha256", out.sha256);
    return r.error();
}

std::optional<std::string> read_product(const Json& value, const std::string& path, ManifestProduct& out)
{
    StrictReader r(value, path, "struct ManifestProduct");
    r.string("id", out.id, false);
    r.string("name", out.name, false);
    r.string("family", out.family, false);
    r.string("tagline", out.tagline, false);
    r.string("icon", out.icon, false);
    r.string("version", out.version, false);
    r.nullable_string("description", out.description);
    r.nullable_string("repo", out.repo);
    r.nullable_string("releasedAt", out.released_at);
    // The optional is filled inside the callback, so a channel for which the callback never runs
    // stays empty, and product_from_manifest can tell it from one with empty members.
    r.object("official", StrictReader::Presence::Nullable,
        [&](const Json& v, const std::string& p) { return read_channel(v, p, out.official.emplace()); });
    r.object("github", StrictReader::Presence::Nullable,
        [&](const Json& v, const std::string& p) { return read_channel(v, p, out.github.emplace()); });
    return r.error();
}

} // namespace

tl::expected<ProductManifest, std::string> decode_manifest(const Json& value)
{
    ProductManifest manifest;
    StrictReader r(value, "", "struct ProductManifest");
    // The number is read through a 64-bit local that starts at the field's default, so an absent
    // member leaves 1. The 32 given to the reader matches the width it is narrowed to afterwards.
    uint64_t schema = manifest.schema_version;
    r.number("schemaVersion", 32, schema, false);
    manifest.schema_version = uint32_t(schema);
    r.string("updatedAt", manifest.updated_at, false);
    r.array("products", StrictReader::Presence::Optional, [&](const Json& item, const std::string& p) {
        return read_product(item, p, manifest.products.emplace_back());
    });
    if (r.error())
        return tl::unexpected(*r.error());
    return manifest;
}

ProductChannel to_product_channel(const ManifestChannel& channel, const char* default_kind)
{
    // Only an empty kind is replaced; a stated one is kept as it is, whatever the default.
    return ProductChannel{
        channel.kind.empty() ? std::string(default_kind) : channel.kind, channel.url, channel.size, channel.sha256};
}

Product product_from_manifest(const ManifestProduct& entry)
{
    Product product;
    product.id = entry.id;
    product.name = entry.name;
    product.family = entry.family;
    product.tagline = entry.tagline;
    product.description = entry.description;
    product.repo = entry.repo;
    product.icon = entry.icon;
    product.version = entry.version;
    product.version_source = VersionSource::Official;
    product.released_at = entry.released_at;
    // Both branches give "msi" unless the entry states another kind, so the two literals have to
    // change together.
    product.official = entry.official ? to_product_channel(*entry.official, "msi") : ProductChannel{"msi", "", {}, {}};
    if (entry.github)
        product.github = to_product_channel(*entry.github, "portable");
    return product;
}

} // namespace velmora
