// libFuzzer target over the catalog's product manifest reader: the input is the document as a
// server sends it. Every product that decodes also becomes a catalog product.

#include <cstdint>
#include <string_view>

#include "catalog/manifest.h"
#include "support/json.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto document = parse_json(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!document)
        return 0;
    auto manifest = decode_manifest(*document);
    if (!manifest)
        return 0;
    for (auto& entry : manifest->products)
        (void)product_from_manifest(entry);
    return 0;
}
