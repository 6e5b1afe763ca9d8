// libFuzzer target over the GitHub release reader: the input is a latest-release document as the
// REST API sends it. A digest that is kept must be 64 lower- or upper-case hex digits.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "catalog/github_release.h"
#include "support/json.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto document = parse_json(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!document)
        return 0;
    auto release = decode_release(*document);
    if (!release)
        return 0;
    for (auto& asset : release->assets) {
        if (!asset.sha256)
            continue;
        if (asset.sha256->size() != 64)
            std::abort();
        for (char c : *asset.sha256) {
            bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
            if (!hex)
                std::abort();
        }
    }
    (void)pick_release_asset(*release);
    return 0;
}
