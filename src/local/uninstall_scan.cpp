/*
 * Turns the platform's uninstall entries into installed-app records for the products of the
 * catalog. Each view's entries are visited in turn; an entry is matched to a product by display
 * name and publisher, and the first entry matched to a product is the one that counts. The install
 * location, where given, is translated to a local path and searched for an executable. Matching
 * compares lower-cased text, prepared once per scan instead of once per entry.
 */
#include <algorithm>
#include <system_error>

#include "base/utf8.h"
#include "local/folder_listing.h"
#include "local/installed_apps.h"
#include "platform/path_text.h"
#include "platform/uninstall_entries.h"
#include "support/file_names.h"
#include "support/lower_case.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// Pairs a product with its lower-cased id and name. The pointer refers into the caller's catalog
// vector, which must stay alive and unchanged while these are in use.
struct LoweredProduct {
    const KnownProduct* product;
    std::string id;
    std::string name;
};

std::vector<LoweredProduct> lowered(const std::vector<KnownProduct>& known)
{
    std::vector<LoweredProduct> out;
    out.reserve(known.size());
    for (auto& product : known)
        out.push_back({&product, lower_case(product.id), lower_case(product.name)});
    return out;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Tries the catalog twice, the stronger evidence first: a display name that starts with a
// product's name is enough whatever the publisher, while a name or id somewhere inside it counts
// only for the publisher tested below. Within each pass the first product in catalog order wins,
// so of two names where one is a prefix of the other, the earlier listed takes the entry.
std::optional<std::string> match(
    const std::string& display_name, const std::string& publisher, const std::vector<LoweredProduct>& known)
{
    auto display = lower_case(display_name);
    for (auto& product : known) {
        // Every text starts with the empty string, so a product without a name would claim each
        // entry here.
        if (!product.name.empty() && display.starts_with(product.name))
            return product.product->id;
    }
    if (contains(publisher, "Liros工作室") || contains(lower_case(publisher), "liros")) {
        // An empty id or name is "contained" in every text; it would claim all of the maker's
        // entries for one product.
        for (auto& product : known) {
            if ((!product.id.empty() && contains(display, product.id))
                || (!product.name.empty() && contains(display, product.name)))
                return product.product->id;
        }
    }
    return std::nullopt;
}

// Blanks decide only whether there is a value; a text that has one is returned untrimmed.
std::optional<std::string> non_blank(const std::string& text)
{
    if (trim(text).empty())
        return std::nullopt;
    return text;
}

// Looks for a file named after the display name, then one named after the product id, and at last
// takes the first entry with an exe extension in the order list_folder gives. The location comes
// in as the registry has it, because the platform functions called here do the translation
// themselves.
std::optional<std::string> entry_executable(
    const std::string& install_location, const std::string& display_name, const std::string& product_id)
{
    fs::path folder = platform::path_from_utf8(platform::entry_path_to_local(install_location));
    for (auto& stem : {display_name, product_id}) {
        // Names of the registry and the catalog: "../x" must not lead the search out of the folder.
        auto candidate
            = platform::path_from_utf8(platform::entry_file_to_local(install_location, safe_file_name(stem + ".exe")));
        std::error_code ec;
        // With the error code overload, a path that cannot be examined counts as no match and the
        // search goes on instead of throwing.
        if (fs::is_regular_file(candidate, ec))
            return to_valid_utf8(platform::path_text(candidate));
    }
    auto entries = list_folder(folder);
    if (!entries)
        return std::nullopt;
    for (auto& entry : *entries) {
        if (has_exe_extension(entry.path))
            return to_valid_utf8(platform::path_text(entry.path));
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> match_uninstall_entry(
    const std::string& display_name, const std::string& publisher, const std::vector<KnownProduct>& known)
{
    return match(display_name, publisher, lowered(known));
}

std::vector<InstalledApp> scan_uninstall_entries(const std::vector<KnownProduct>& known)
{
    std::vector<InstalledApp> apps;
    if (known.empty())
        return apps; // nothing can match; the entries need not be read
    auto products = lowered(known);
    // Ids already reported, shared by all views, so a product registered in two views gives one
    // record, from the view visited first.
    std::vector<std::string> seen;
    platform::UninstallEntries entries;
    for (auto view : platform::uninstall_views) {
        entries.visit(view, [&](const platform::UninstallEntry& entry) {
            auto display_name = entry.string_value("DisplayName");
            if (trim(display_name).empty())
                return;
            auto product_id = match(display_name, entry.string_value("Publisher"), products);
            if (!product_id || std::find(seen.begin(), seen.end(), *product_id) != seen.end())
                return;
            // The id is claimed before the location is looked at: a first entry without an install
            // location still shuts out later entries of the same product.
            seen.push_back(*product_id);

            InstalledApp app;
            app.product_id = *product_id;
            app.version = entry.string_value("DisplayVersion");
            // Without a location both the install folder and the executable stay unset; the record
            // is still reported.
            if (auto location = non_blank(entry.string_value("InstallLocation"))) {
                app.install_location = platform::entry_path_to_local(*location);
                app.executable = entry_executable(*location, display_name, *product_id);
            }
            app.uninstall_string = non_blank(entry.string_value("UninstallString"));
            app.source = "registry";
            apps.push_back(std::move(app));
        });
    }
    return apps;
}

} // namespace velmora
