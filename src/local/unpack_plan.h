#pragma once

#include <filesystem>
#include <vector>

#include "local/extract_staging.h"
#include "zip/zip_archive.h"

namespace velmora {

// What unpacking does with one entry, decided from its name alone: nothing (a name that would
// leave the target, or names the target itself), a folder, or a file.
struct PlannedEntry {
    enum class Kind { skip, folder, file };
    Kind kind = Kind::skip;
    ExtractStaging::Entry written; // the components below the target
    std::filesystem::path shown; // where it goes in the target, for texts
    bool executable = false;
    uint64_t size = 0; // the recorded size of its content
};

// Every entry of the archive, in directory order.
std::vector<PlannedEntry> plan_entries(const zip::Archive& archive, const std::filesystem::path& target);

// Whether two entries name the same file, or one names a file where another has a folder, in any
// letter case (some file systems ignore it): then their order decides what is written, and such an
// archive is unpacked one entry after the other.
bool entries_collide(const std::vector<PlannedEntry>& plan);

// The entries' indexes in runs of one folder's entries, in directory order within a run, with the
// runs of different folders taking turns: threads that take runs in this order write each in a
// folder of its own, instead of waiting on one another (a new name locks its folder), and each
// keeps its folder open from one entry to the next. A run ends after `run_length` entries, or
// after the entry that brings its content to `run_bytes`, so that large files go out one by one.
std::vector<std::vector<size_t>> folder_runs(
    const std::vector<PlannedEntry>& plan, size_t run_length, uint64_t run_bytes);

} // namespace velmora
