#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace velmora {

// One download: the record in the registry, shared with its transfer job.
struct DownloadTask {
    std::string id;
    std::string product_id;
    std::string channel;
    std::string url;
    std::filesystem::path path;
    std::string state = "running";
    std::optional<std::string> sha256;
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
    uint64_t total = 0;
    uint64_t downloaded = 0;

    std::mutex lock; // guards the fields above while they are copied or replaced
};

// Lock order: the map first, then a record; never the other way round.
struct DownloadRegistry {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<DownloadTask>> tasks;
};

} // namespace velmora
