#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "downloader/download_context.h"
#include "downloader/part_record.h"
#include "platform/sha256.h"

namespace velmora {

// Files at least this large are fetched over several connections when the server serves ranges:
// below it, opening connections costs more than it gains.
inline constexpr uint64_t segmented_threshold = 8u << 20;
// No connection is given fewer bytes than this, new or taken over: the tail of a download is
// shared out, but not into requests that cost more than they carry.
inline constexpr uint64_t least_piece = 1u << 20;
// More connections than this burden a server without a gain for the user.
inline constexpr size_t most_connections = 16;

enum class SegmentedEnd {
    finished, // every byte is in the part file; `digest` is its SHA-256
    failed, // `reason` says why; the part file and its record stay for a later task
    cancelled,
    start_over, // the record no longer fits the file the server has (size or validator changed)
    fall_back, // the server stopped serving ranges as it did: one connection, from the start
};

struct SegmentedOutcome {
    SegmentedEnd end = SegmentedEnd::failed;
    std::string digest;
    Error reason;
    uint64_t downloaded = 0;
};

// Fills `<target>.part` over up to `connections` connections as the record describes it (the
// size, the validator, the ranges already in it), hashing the file's front as it grows, keeping the
// record up to date a few times a second, and sending the task's "running" events. `resumed`: the
// record comes from an earlier task, so the server's first answer must show the same file before
// more connections open. Sends no final event and leaves the part file where it is, with its
// record up to date when it failed or was cancelled.
// `digest`, when given, has taken in the part file's first range already (record.done[0], from 0):
// the front that one connection wrote before more joined it.
SegmentedOutcome run_segmented(const DownloadContext& context, TaskRecord& record, const DownloadTask& task,
    const PartRecord& part, size_t connections, bool resumed, std::unique_ptr<platform::Sha256> digest = nullptr);

} // namespace velmora
