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
// exists). Entries whose names would leave the target are skipped; the first entry that cannot
// be opened, created or copied stops the run, and what was written before stays.
Result<void> unpack_portable_archive(const std::filesystem::path& archive, const std::filesystem::path& target);

} // namespace velmora
