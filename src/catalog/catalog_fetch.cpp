#include "catalog/catalog_fetch.h"

#include <thread>

#include "base/texts.h"
#include "base/utf8.h"
#include "catalog/github_release.h"
#include "catalog/manifest.h"
#include "net/http_client.h"
#include "platform/files.h"
#include "settings/data_folders.h"
#include "settings/service_addresses.h"
#include "support/json_file.h"
#include "support/time.h"

namespace velmora {

namespace {

constexpr const char* cache_file_name = "catalog.cache.json";
// A manifest lists a handful of products; this bounds a runaway answer.
constexpr size_t max_manifest_size = 8 * 1024 * 1024;

bool is_success(long status) { return status >= 200 && status <= 299; }

// The manifest, or what went wrong as the manifest error text (without the no-cache ending). The
// status decides before the body: a failure while reading a 2xx body is a format error.
Result<ProductManifest> fetch_manifest(net::HttpClient& client)
{
    std::optional<long> status;
    std::string body;
    bool too_long = false;
    auto end = client.get_stream(
        manifest_url(), net::RequestOptions{}, [&](long code, std::optional<uint64_t>) { status = code; },
        [&](std::string_view block) {
            if (!is_success(*status))
                return false;
            if (block.size() > max_manifest_size - body.size()) {
                too_long = true;
                return false;
            }
            body.append(block);
            return true;
        });
    auto malformed = error_of_kind(ErrorKind::server);
    if (status && !is_success(*status))
        return fail(texts::catalog_manifest_status + std::to_string(*status), http_error(*status));
    if (!end && !status)
        return fail(prefixed(texts::catalog_manifest_request_failed, std::move(end.error())));
    if (!end)
        return fail(texts::catalog_manifest_malformed + end.error().text, malformed);
    if (too_long)
        return fail(std::string(texts::catalog_manifest_malformed) + "Maximum file size exceeded", malformed);

    auto document = parse_json(body);
    if (!document)
        return fail(texts::catalog_manifest_malformed + document.error(), malformed);
    auto manifest = decode_manifest(*document);
    if (!manifest)
        return fail(texts::catalog_manifest_malformed + manifest.error(), malformed);
    return std::move(*manifest);
}

// Completes a manifest product from its latest release: the GitHub channel's missing address and
// size, and the version when the release's is newer. `official` and `releasedAt` never come from
// GitHub; a digest only when the manifest has none and the channel fetches the asset itself, so
// that downloaded programs are checked before they run.
void merge_release(Product& product, const Release& release)
{
    std::string_view version = release.tag_name;
    while (!version.empty() && version.front() == 'v')
        version.remove_prefix(1);
    auto asset = pick_release_asset(release);
    if (!product.github) {
        if (asset)
            product.github = ProductChannel{"portable", asset->browser_download_url, asset->size, asset->sha256};
    } else if (asset) {
        if (product.github->url.empty())
            product.github->url = asset->browser_download_url;
        if (!product.github->size)
            product.github->size = asset->size;
        if (!product.github->sha256 && product.github->url == asset->browser_download_url)
            product.github->sha256 = asset->sha256;
    }
    if (parse_version(version) > parse_version(product.version)) {
        product.version = std::string(version);
        product.version_source = VersionSource::GitHub;
    }
}

Catalog served_from(const CatalogCache& cache)
{
    Catalog catalog = cache.catalog;
    catalog.offline = true;
    return catalog;
}

} // namespace

FetchTiming FetchTiming::system()
{
    return FetchTiming{
        [] { return std::chrono::steady_clock::now(); },
        [] { return velmora::unix_now(); },
        [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); },
    };
}

std::filesystem::path catalog_cache_path() { return data_dir() / cache_file_name; }

std::optional<CatalogCache> read_catalog_cache()
{
    auto bytes = platform::read_text_file(catalog_cache_path());
    if (!bytes || !is_valid_utf8(*bytes))
        return std::nullopt;
    auto document = parse_json(*bytes);
    if (!document)
        return std::nullopt;
    auto cache = decode_catalog_cache(*document);
    if (!cache)
        return std::nullopt;
    return std::move(*cache);
}

std::optional<Catalog> cached_catalog()
{
    auto cache = read_catalog_cache();
    if (!cache)
        return std::nullopt;
    return std::move(cache->catalog);
}

void write_catalog_cache(const CatalogCache& cache)
{
    auto path = catalog_cache_path();
    if (!create_folder(path.parent_path()))
        return;
    if (!read_catalog_cache())
        keep_unreadable_copy(path);
    (void)write_json_file(path, encode_catalog_cache(cache));
}

Result<Catalog> load_catalog(ForcedRefreshClock& forced_refresh, bool force, const FetchTiming& timing)
{
    auto cache = read_catalog_cache();

    if (force) {
        auto now = timing.monotonic_now();
        std::lock_guard guard(forced_refresh.lock);
        auto& last = forced_refresh.at;
        if (last && std::chrono::duration_cast<std::chrono::seconds>(now - *last) < forced_fetch_spacing && cache)
            return served_from(*cache);
        last = now;
    } else if (cache) {
        uint64_t now = timing.unix_now();
        // A cache from the future (the clock was set back) counts as brand new.
        uint64_t age = now > cache->fetched_at_epoch ? now - cache->fetched_at_epoch : 0;
        if (age < catalog_cache_max_age_seconds)
            return served_from(*cache);
    }

    net::HttpClient manifest_client;
    auto manifest = fetch_manifest(manifest_client);
    if (!manifest) {
        if (cache)
            return served_from(*cache);
        return fail(manifest.error().text + texts::catalog_no_cache, manifest.error().cause);
    }

    // One client for all lookups, so they share the connection to the API host.
    net::HttpClient release_client;
    std::vector<Product> products;
    products.reserve(manifest->products.size());
    bool first_lookup = true;
    for (auto& entry : manifest->products) {
        Product product = product_from_manifest(entry);
        if (entry.repo && !entry.repo->empty()) {
            if (!first_lookup)
                timing.pause(release_lookup_pause);
            first_lookup = false;
            if (auto release = fetch_release(release_client, *entry.repo))
                merge_release(product, *release);
        }
        products.push_back(std::move(product));
    }

    uint64_t epoch = timing.unix_now();
    Catalog catalog{format_utc_timestamp(epoch), false, std::move(products)};
    write_catalog_cache(CatalogCache{catalog.updated_at, epoch, catalog});
    return catalog;
}

Result<Catalog> current_catalog(ForcedRefreshClock& forced_refresh)
{
    if (auto cache = read_catalog_cache())
        return std::move(cache->catalog);
    return load_catalog(forced_refresh, false);
}

} // namespace velmora
