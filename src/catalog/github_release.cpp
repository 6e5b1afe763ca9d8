/*
 * Fetches GitHub's latest-release document, decodes it and chooses one asset from the result.
 * fetch_release sends the request, parses the body and passes it to decode_release, which reads
 * each asset through read_asset; pick_release_asset works on the decoded release alone.
 * decode_release returns an error text, but fetch_release reduces every failure to nothing, so its
 * caller cannot tell a refused request from a malformed document.
 */
#include "catalog/github_release.h"

#include "catalog/catalog.h"
#include "settings/service_addresses.h"
#include "support/lower_case.h"
#include "support/strict_reader.h"

namespace velmora {

namespace {

// GitHub's documents are a few kilobytes; anything far larger is not a release.
constexpr size_t max_release_document = 4 * 1024 * 1024;

std::optional<std::string> read_asset(const Json& value, const std::string& path, ReleaseAsset& out)
{
    StrictReader r(value, path, "struct ReleaseAsset");
    r.string("name", out.name, true);
    r.string("browser_download_url", out.browser_download_url, true);
    r.nullable_number("size", 64, out.size);
    if (auto digest = value.find("digest"); r.ok() && digest != value.end() && digest->is_string()) {
        std::string_view text = digest->get_ref<const std::string&>();
        // The prefix is 7 characters, so a usable digest has exactly 71. Testing it first also
        // keeps substr(7) within the text.
        if (text.starts_with("sha256:") && is_sha256_hex(text.substr(7)) && text.size() == 7 + 64)
            out.sha256 = std::string(text.substr(7));
    }
    return r.error();
}

} // namespace

tl::expected<Release, std::string> decode_release(const Json& value)
{
    Release release;
    StrictReader r(value, "", "struct Release");
    r.string("tag_name", release.tag_name, true);
    // The asset is appended before it is read, so a failing one stays half filled until the error
    // check below discards the whole release.
    r.array("assets", StrictReader::Presence::Optional,
        [&](const Json& item, const std::string& p) { return read_asset(item, p, release.assets.emplace_back()); });
    if (r.error())
        return tl::unexpected(*r.error());
    return release;
}

std::optional<Release> fetch_release(net::HttpClient& client, const std::string& repo)
{
    net::RequestOptions options;
    options.headers = {"Accept: application/vnd.github+json"};
    options.max_body = max_release_document;
    auto response = client.get(github_api_base() + "/repos/" + repo + "/releases/latest", options);
    if (!response || response->status < 200 || response->status > 299)
        return std::nullopt;
    auto document = parse_json(response->body);
    if (!document)
        return std::nullopt;
    auto release = decode_release(*document);
    if (!release)
        return std::nullopt;
    return std::move(*release);
}

std::optional<ReleaseAsset> pick_release_asset(const Release& release)
{
    // Two passes let a later portable asset win over an earlier archive: for "app.zip",
    // "App-Portable.exe" the second is returned.
    for (auto& asset : release.assets) {
        if (lower_case(asset.name).find("portable") != std::string::npos)
            return asset;
    }
    for (auto& asset : release.assets) {
        if (lower_case(asset.name).ends_with(".zip"))
            return asset;
    }
    return std::nullopt;
}

} // namespace velmora
