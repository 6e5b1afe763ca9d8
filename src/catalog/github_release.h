#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "net/http_client.h"
#include "support/json.h"

namespace velmora {

// The members of GitHub's latest-release document the program reads; all others are ignored.
struct ReleaseAsset {
    std::string name;
    std::string browser_download_url;
    std::optional<uint64_t> size;
    // The hexadecimal digits of a `digest` "sha256:<64 hex>"; nothing for any other value, which
    // never rejects the document (older assets have none).
    std::optional<std::string> sha256;
};

struct Release {
    std::string tag_name;
    std::vector<ReleaseAsset> assets;
};

// `tag_name` and each asset's `name` and `browser_download_url` are required; a wrong type
// anywhere rejects the document.
tl::expected<Release, std::string> decode_release(const Json& value);

// The latest release of `repo` ("owner/name", used as given) from the REST API; nothing when the
// request fails, the status is not 2xx or the document does not decode.
std::optional<Release> fetch_release(net::HttpClient& client, const std::string& repo);

// The first asset whose lower-cased name contains "portable", else the first ending in ".zip".
std::optional<ReleaseAsset> pick_release_asset(const Release& release);

} // namespace velmora
