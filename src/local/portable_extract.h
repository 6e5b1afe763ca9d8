#pragma once

#include <filesystem>
#include <string>

#include "base/result.h"
#include "local/unpacked_records.h"

namespace velmora {

// Unpacks the downloaded GitHub package of `product_id` into `target_dir`, finds the product's main
// executable, reads its version and records the product (channel "github") in installed.json.
Result<void> extract_portable(
    const std::filesystem::path& package, const std::string& product_id, const std::string& target_dir);

// The unpacking alone: every entry of the archive under `target` (which exists), as if one after
// the other in directory order. Entries whose names would leave the target are skipped; the first
// entry that cannot be opened, created or copied stops the run, and the target stays as it was.
// The entries are decoded on up to `threads` threads at once (0: one per core, bounded), each
// entry by one thread; archives whose entries' order matters (one name twice, a file where
// another entry has a folder) on one.
// The answer is what it wrote: the files with their sizes and the folders, below the target.
struct UnpackedFiles {
    std::vector<UnpackedRecord::File> files;
    std::vector<std::string> folders;
};
Result<UnpackedFiles> unpack_portable_archive(
    const std::filesystem::path& archive, const std::filesystem::path& target, size_t threads = 0);

// Rolls back or finishes what an extraction that did not live to see its move through left in the
// recorded install folders (see ExtractStaging::finish_interrupted); the first call of the process
// does it, later ones nothing. Never at start-up: the first installed list asks for it.
void finish_interrupted_extractions();

} // namespace velmora
