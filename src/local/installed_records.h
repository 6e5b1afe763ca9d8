#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "support/json.h"

namespace velmora {

// One product the program put in place or found and remembered ("installed.json").
struct InstalledRecord {
    std::string product_id;
    std::string version;
    std::optional<std::string> install_location;
    std::optional<std::string> executable;
    std::string installed_at;
    std::string channel;
};

std::filesystem::path installed_records_path();

// The records of "installed.json"; a missing, unreadable or malformed file (or a record without
// `productId` or `version`) reads as no records.
std::vector<InstalledRecord> load_installed_records();

// Rewrites the whole file. Errors: "创建目录失败：…", "序列化失败：…", "写入文件失败：…".
Result<void> save_installed_records(const std::vector<InstalledRecord>& records);

// Replaces the first record of the same product (or appends one) and saves.
Result<void> upsert_installed_record(const InstalledRecord& record);

// Drops every record of the product, keeps the others in their order, and saves.
Result<void> remove_installed_records(const std::string& product_id);

Json encode_installed_record(const InstalledRecord& record);

} // namespace velmora
