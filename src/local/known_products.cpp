/*
 * Copies id and name out of the cached catalog, so the result does not depend on the catalog
 * object staying alive.
 */
#include "catalog/catalog_fetch.h"
#include "local/installed_apps.h"

namespace velmora {

std::vector<KnownProduct> known_products()
{
    auto catalog = cached_catalog();
    if (!catalog)
        return {};
    std::vector<KnownProduct> known;
    known.reserve(catalog->products.size());
    for (auto& product : catalog->products)
        known.push_back({product.id, product.name});
    return known;
}

} // namespace velmora
