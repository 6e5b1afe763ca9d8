#pragma once

#include <filesystem>
#include <string>

#include "base/result.h"

namespace velmora {

// Unpacks the downloaded GitHub package of `product_id` into `target_dir`, finds the product's main
// executable, reads its version and records the product (channel "github") in installed.json.
Result<void> extract_portable(
    const std::filesystem::path& package, const std::string& product_id, const std::string& target_dir);

// The unpacking alone: every entry of the archive, in directory order, under `target` (which
// exists). Entries whose names would leave the target are skipped. The archive's declared size must
// fit the target's free space; every entry is written and checked in a staging folder first and
// moved into the target only when all are whole, replacing files of the same name. The first entry
// that cannot be opened, created, copied or moved stops the run and leaves the target as it was.
Result<void> unpack_portable_archive(const std::filesystem::path& archive, const std::filesystem::path& target);

} // namespace velmora
