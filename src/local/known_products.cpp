#include "local/installed_apps.h"
#include "settings/data_folders.h"
#include "support/json_file.h"

namespace velmora {

// Reads the products' ids and names from the catalog cache; a cache that is missing or not of the
// catalog's shape gives no known products.
std::vector<KnownProduct> known_products()
{
    auto cache = read_json_file(data_dir() / "catalog.cache.json");
    if (!cache || !cache->is_object())
        return {};
    const Json* catalog = member(*cache, "catalog");
    if (!catalog || !catalog->is_object())
        return {};
    const Json* products = member(*catalog, "products");
    if (!products || !products->is_array())
        return {};
    std::vector<KnownProduct> known;
    for (auto& product : *products) {
        if (!product.is_object())
            return {};
        const Json* id = member(product, "id");
        const Json* name = member(product, "name");
        if (!id || !id->is_string() || !name || !name->is_string())
            return {};
        known.push_back({id->get<std::string>(), name->get<std::string>()});
    }
    return known;
}

} // namespace velmora
