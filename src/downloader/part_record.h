#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "downloader/piece_plan.h"

namespace velmora {

// What a download keeps beside its file, so that a later task (after a crash too) continues only
// the download the file belongs to, and only from the same version of it. A segmented download
// keeps it beside `<target>.part` with the ranges done; the single-connection path beside the
// target itself (no ranges: the file's length is what is done), and a finished file keeps it too.
struct PartRecord {
    std::string url;
    uint64_t size = 0;
    std::string etag; // the validators of the first answer, empty when it sent none
    std::string last_modified;
    std::vector<ByteRange> done; // ranges in the part file, in order
};

// "<target>.part" and "<target>.part.json".
std::filesystem::path part_file_path(const std::filesystem::path& target);
std::filesystem::path part_record_path(const std::filesystem::path& target);

// Nothing when the record is missing, unreadable, or does not hold together (ranges out of order,
// past the size).
std::optional<PartRecord> load_part_record(const std::filesystem::path& target);
// Replaces the record atomically: a crash leaves the old one or the new one.
Result<void> save_part_record(const std::filesystem::path& target, const PartRecord& record);
// Deletes the part file and its record; failures are ignored.
void remove_part(const std::filesystem::path& target);

// True when the target (or its part file) is there and its record is of another link, or there is
// no record to say whose it is: such a file is never resumed or replaced by a download of `url`.
bool file_of_other_download(const std::filesystem::path& target, const std::string& url);

} // namespace velmora
