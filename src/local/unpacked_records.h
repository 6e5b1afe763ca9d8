#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace velmora {

// What an extraction put into a folder and which shortcuts were made to it, so that an uninstall
// can take exactly that away again ("unpacked.json" in the data folder, beside installed.json).
struct UnpackedRecord {
    struct File {
        std::string path; // below the install folder, "/" between components
        uint64_t size = 0;
    };
    std::string product_id;
    std::string install_location; // as installed.json has it
    std::vector<File> files;
    std::vector<std::string> folders; // below the install folder, as the archive named or implied them
    std::vector<std::string> shortcuts; // full paths of the shortcut files
};

// The record of a product, if one is kept.
std::optional<UnpackedRecord> find_unpacked_record(const std::string& product_id);

// Notes what one extraction wrote into `install_location`. Another extraction into the same
// folder adds to what is noted (the earlier version's files are ours too); one into another
// folder starts over.
Result<void> record_unpacked(const std::string& product_id, const std::string& install_location,
    const std::vector<UnpackedRecord::File>& files, const std::vector<std::string>& folders);

// Notes shortcut files made to a product installed in `install_location`.
Result<void> record_shortcuts(
    const std::string& product_id, const std::string& install_location, const std::vector<std::string>& shortcuts);

Result<void> forget_unpacked(const std::string& product_id);

// Removes what the record names and nothing else: its files (a link in a file's place is removed
// itself, never followed; a folder in a file's place stays), then its folders once empty, deepest
// first, then the install folder itself if it is empty by then, and the shortcut files. What the
// user put there stays, and so do the folders that hold it. Failures are passed over.
void remove_unpacked(const UnpackedRecord& record);

} // namespace velmora
