#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "base/result.h"
#include "catalog/catalog.h"
#include "catalog/forced_refresh_clock.h"

namespace velmora {

// A cached catalog is served while younger than this.
inline constexpr uint64_t catalog_cache_max_age_seconds = 21600;
// A forced fetch this soon after the previous forced fetch is served from the cache.
inline constexpr std::chrono::seconds forced_fetch_spacing{5};
// Between two release lookups of one fetch, to stay friendly with GitHub's rate limits.
inline constexpr std::chrono::milliseconds release_lookup_pause{100};

// The clocks and the pause of a fetch. Tests replace them to move time without waiting.
struct FetchTiming {
    std::function<std::chrono::steady_clock::time_point()> monotonic_now;
    std::function<uint64_t()> unix_now;
    std::function<void(std::chrono::milliseconds)> pause;

    static FetchTiming system();
};

// "catalog.cache.json" in the data folder.
std::filesystem::path catalog_cache_path();

// The cache file decoded strictly; nothing when it is missing, unreadable, not UTF-8 or does not
// decode.
std::optional<CatalogCache> read_catalog_cache();
// The catalog of read_catalog_cache(), as stored.
std::optional<Catalog> cached_catalog();
// Replaces the cache file; failures are ignored (a later read then finds no usable cache).
void write_catalog_cache(const CatalogCache& cache);

// The catalog from the cache while it is fresh (or, with `force`, when the last forced fetch was
// under 5 seconds ago), else fetched: the manifest, then the latest release of each product that
// names a repository, merged, cached and returned. A failed manifest falls back on any cache,
// marked offline; without a cache the error text says what failed.
Result<Catalog> load_catalog(
    ForcedRefreshClock& forced_refresh, bool force, const FetchTiming& timing = FetchTiming::system());

// The cached catalog whatever its age, without any network access; a fetch only when there is
// no usable cache.
Result<Catalog> current_catalog(ForcedRefreshClock& forced_refresh);

} // namespace velmora
