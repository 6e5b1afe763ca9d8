/*
 * Gives the base addresses of the services, taken from an environment variable or the build's
 * default, and derives the manifest address from the site's.
 */
#include "settings/service_addresses.h"

#include "platform/paths.h"
#include "settings/build_settings.h"

namespace velmora {

namespace {

std::string base_address(const char* variable, const char* build_default)
{
    auto value = platform::environment(variable);
    // A variable that is set but empty counts as unset.
    std::string base = value && !value->empty() ? *value : build_default;
    // manifest_url appends a path that starts with "/", so all trailing slashes go.
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

} // namespace

std::string official_site_base() { return base_address("VELMORA_OFFICIAL_SITE", build::official_site); }

std::string github_api_base() { return base_address("VELMORA_GITHUB_API", build::github_api); }

std::string manifest_url() { return official_site_base() + "/api/products.json"; }

} // namespace velmora
