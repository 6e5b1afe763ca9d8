/*
 * Recognises known products in a folder tree by the names of its executables and remembers each
 * one found. scan_folder lower-cases the ids and names once, walk then goes down the tree filling
 * `seen` and `apps`, and the records are written only after the walk has ended. The first matching
 * file in walk order decides a product's version and location.
 */
#include <algorithm>

#include "base/texts.h"
#include "base/utf8.h"
#include "local/folder_listing.h"
#include "local/installed_apps.h"
#include "local/installed_records.h"
#include "platform/path_text.h"
#include "support/lower_case.h"
#include "support/time.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

struct FolderScan {
    const std::vector<KnownProduct>& known;
    // Runs parallel to `known`: index i means the same product in all three, so both lowered lists
    // must be filled before walk starts.
    std::vector<std::string> lowered_ids;
    std::vector<std::string> lowered_names;
    std::vector<std::string> seen;
    std::vector<InstalledApp> apps;

    void walk(const fs::path& folder, int depth)
    {
        // scan_folder starts at depth 0, so folders at depths 0 to 3 are read and a fourth level
        // of subfolders is not.
        if (depth > 3)
            return;
        auto entries = list_folder(folder);
        if (!entries)
            return;
        for (auto& entry : *entries) {
            if (entry.is_folder) {
                walk(entry.path, depth + 1);
                continue;
            }
            auto extension = lower_case(to_valid_utf8(platform::path_text(entry.path.extension())));
            auto stem = lower_case(to_valid_utf8(platform::path_text(entry.path.stem())));
            if (extension != ".exe" || stem.empty())
                continue;
            for (size_t i = 0; i < known.size(); ++i) {
                if (stem != lowered_ids[i] && stem != lowered_names[i])
                    continue;
                // A further copy of a product already found is passed over. The loop still goes
                // on, since one file name may match several products.
                if (std::find(seen.begin(), seen.end(), known[i].id) != seen.end())
                    continue;
                seen.push_back(known[i].id);
                auto parent = entry.path.parent_path();
                apps.push_back({known[i].id, read_product_version(entry.path).value_or(""),
                    parent.empty() ? std::nullopt
                                   : std::optional<std::string>(to_valid_utf8(platform::path_text(parent))),
                    to_valid_utf8(platform::path_text(entry.path)), std::nullopt, "manual"});
            }
        }
    }
};

} // namespace

Result<std::vector<InstalledApp>> scan_folder(const std::string& path)
{
    auto known = known_products();
    auto folder = platform::path_from_utf8(path);
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return fail(texts::local_nothing_recognised);
    FolderScan scan{known, {}, {}, {}, {}};
    for (auto& product : known) {
        scan.lowered_ids.push_back(lower_case(product.id));
        scan.lowered_names.push_back(lower_case(product.name));
    }
    scan.walk(folder, 0);
    // The result is dropped on purpose: a record that cannot be saved does not keep the product
    // out of the returned list.
    for (auto& app : scan.apps) {
        (void)upsert_installed_record(
            {app.product_id, app.version, app.install_location, app.executable, utc_timestamp(), "github"});
    }
    if (scan.apps.empty())
        return fail(texts::local_nothing_recognised);
    return scan.apps;
}

} // namespace velmora
