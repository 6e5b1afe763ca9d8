#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "support/json.h"

namespace velmora {

// One entry of the installed list the page shows.
struct InstalledApp {
    std::string product_id;
    std::string version;
    std::optional<std::string> install_location;
    std::optional<std::string> executable;
    std::optional<std::string> uninstall_string;
    std::string source; // "velmora", "registry" or "manual"
};

// A product of the cached catalog, by what matching needs of it.
struct KnownProduct {
    std::string id;
    std::string name;
};

Json encode_installed_app(const InstalledApp& app);

// The (id, name) of every product of the cached catalog, in catalog order; empty when there is no
// usable cache. Read again on every call.
std::vector<KnownProduct> known_products();

// The stored records merged with the uninstall entries of the system, sorted by product id (byte
// order). A product found in both is reported from its uninstall entry, and a stored record whose
// version differs from a non-empty entry version is rewritten with it.
std::vector<InstalledApp> collect_installed_apps(const std::vector<KnownProduct>& known);

// The uninstall entries that belong to known products, first entry per product in view order.
std::vector<InstalledApp> scan_uninstall_entries(const std::vector<KnownProduct>& known);

// The product an uninstall entry belongs to: by display-name prefix, else (only for the maker's
// entries) by id or name anywhere in the display name.
std::optional<std::string> match_uninstall_entry(
    const std::string& display_name, const std::string& publisher, const std::vector<KnownProduct>& known);

// Products found in a folder and three levels of subfolders, in discovery order, each remembered
// in "installed.json". Error "该文件夹里没有识别到Liros工作室的软件，请确认路径" when none is.
Result<std::vector<InstalledApp>> scan_folder(const std::string& path);

// The product's main executable under `folder`: "<name>.exe" or "<id>.exe" in the folder itself,
// else the first executable of the folder and two levels below.
std::optional<std::string> find_main_executable(
    const std::filesystem::path& folder, const std::string& product_id, const std::string& display_name);

// The executable's product version, trimmed; nullopt when it has none.
std::optional<std::string> read_product_version(const std::filesystem::path& executable);

} // namespace velmora
