#pragma once

#include <string>

namespace velmora {

// The maker's site and GitHub's REST API: the build's defaults, or VELMORA_OFFICIAL_SITE and
// VELMORA_GITHUB_API when set (read on every call). A trailing "/" is dropped.
std::string official_site_base();
std::string github_api_base();

// The official product manifest: the site + "/api/products.json".
std::string manifest_url();

} // namespace velmora
