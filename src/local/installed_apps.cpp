/*
 * Builds the installed list in two passes over one map keyed by product id: stored records go in
 * first, then the system's uninstall entries replace them. The order matters, because the second
 * pass compares an entry with the stored version before overwriting it. A separate encoder turns
 * one element of the list into JSON.
 */
#include "local/installed_apps.h"

#include <map>

#include "local/installed_records.h"
#include "support/time.h"

namespace velmora {

Json encode_installed_app(const InstalledApp& app)
{
    Json out = Json::object();
    out["productId"] = app.product_id;
    out["version"] = app.version;
    out["installLocation"] = nullable(app.install_location);
    out["executable"] = nullable(app.executable);
    out["uninstallString"] = nullable(app.uninstall_string);
    out["source"] = app.source;
    return out;
}

std::vector<InstalledApp> collect_installed_apps(const std::vector<KnownProduct>& known)
{
    // std::map orders std::string keys by unsigned bytes: the order the list is returned in.
    std::map<std::string, InstalledApp> by_product;
    for (auto& record : load_installed_records()) {
        by_product[record.product_id] = InstalledApp{
            record.product_id, record.version, record.install_location, record.executable, std::nullopt, "velmora"};
    }
    for (auto& app : scan_uninstall_entries(known)) {
        auto stored = by_product.find(app.product_id);
        // A stored 1.2 against an entry's 1.3 rewrites the record. An equal version, an empty one
        // or a product without a record writes nothing.
        if (stored != by_product.end() && !app.version.empty() && app.version != stored->second.version) {
            // The system's uninstall entry knows the version its installer put there.
            (void)upsert_installed_record(
                {app.product_id, app.version, app.install_location, app.executable, utc_timestamp(), "official"});
        }
        by_product[app.product_id] = app;
    }
    std::vector<InstalledApp> out;
    out.reserve(by_product.size());
    for (auto& [id, app] : by_product)
        out.push_back(std::move(app));
    return out;
}

} // namespace velmora
