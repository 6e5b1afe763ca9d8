#include "local/installed_records.h"

#include <mutex>

#include "base/texts.h"
#include "settings/data_folders.h"
#include "support/json_file.h"

namespace velmora {

namespace {

constexpr const char* installed_file_name = "installed.json";

// Every read-modify-write of the file runs under this lock, so that two writers in this process
// (a list refresh and an extraction finishing together) never drop each other's record.
std::mutex& records_lock()
{
    // A function-local static is built once, on first use, even when two threads arrive together.
    // The mutex is not recursive, so code that holds it must call the unlocked helpers, not the
    // public functions.
    static std::mutex lock;
    return lock;
}

std::optional<InstalledRecord> decode_record(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    auto text = [&](const char* key) -> std::optional<std::string> {
        const Json* member_value = member(value, key);
        if (member_value && member_value->is_string())
            return member_value->get<std::string>();
        return std::nullopt;
    };
    // Present members of the wrong type make the file unreadable as a whole, like missing ones.
    auto well_typed = [&](const char* key) {
        const Json* member_value = member(value, key);
        return !member_value || member_value->is_string();
    };
    auto product_id = text("productId");
    auto version = text("version");
    if (!product_id || !version)
        return std::nullopt;
    for (auto key : {"installLocation", "executable", "installedAt", "channel"}) {
        if (!well_typed(key))
            return std::nullopt;
    }
    // A missing installedAt or channel becomes an empty string, while the two paths stay nullopt.
    return InstalledRecord{*product_id, *version, text("installLocation"), text("executable"),
        text("installedAt").value_or(""), text("channel").value_or("")};
}

// The records the file holds; nothing when it is missing or cannot be read as records.
std::optional<std::vector<InstalledRecord>> read_records()
{
    auto file = read_json_file(installed_records_path());
    if (!file || !file->is_object())
        return std::nullopt;
    // The version number is not compared with the 1 that save_unlocked writes, and a file without
    // the member is accepted.
    if (const Json* schema = member(*file, "schemaVersion"); schema && check_unsigned(*schema, 32))
        return std::nullopt;
    const Json* apps = member(*file, "apps");
    // An object without "apps" is a readable file with no records. That differs from nullopt, so
    // save_unlocked does not treat it as unreadable.
    if (!apps)
        return std::vector<InstalledRecord>{};
    if (!apps->is_array())
        return std::nullopt;
    std::vector<InstalledRecord> records;
    for (auto& value : *apps) {
        auto record = decode_record(value);
        if (!record)
            return std::nullopt;
        records.push_back(std::move(*record));
    }
    return records;
}

std::vector<InstalledRecord> load_unlocked() { return read_records().value_or(std::vector<InstalledRecord>{}); }

Result<void> save_unlocked(const std::vector<InstalledRecord>& records)
{
    auto path = installed_records_path();
    TRY(create_folder(path.parent_path()));
    // The file is read again here because load_unlocked gives the same empty list for an
    // unreadable file as for an empty one. This has to come before the write, which replaces the
    // old contents.
    if (!read_records())
        keep_unreadable_copy(path);
    Json apps = Json::array();
    for (auto& record : records)
        apps.push_back(encode_installed_record(record));
    Json file = Json::object();
    file["schemaVersion"] = 1;
    file["apps"] = std::move(apps);
    return write_json_file(path, file);
}

} // namespace

std::filesystem::path installed_records_path() { return data_dir() / installed_file_name; }

Json encode_installed_record(const InstalledRecord& record)
{
    Json out = Json::object();
    out["productId"] = record.product_id;
    out["version"] = record.version;
    out["installLocation"] = nullable(record.install_location);
    out["executable"] = nullable(record.executable);
    out["installedAt"] = record.installed_at;
    out["channel"] = record.channel;
    return out;
}

std::vector<InstalledRecord> load_installed_records()
{
    std::lock_guard guard(records_lock());
    return load_unlocked();
}

Result<void> save_installed_records(const std::vector<InstalledRecord>& records)
{
    std::lock_guard guard(records_lock());
    return save_unlocked(records);
}

Result<void> upsert_installed_record(const InstalledRecord& record)
{
    std::lock_guard guard(records_lock());
    auto records = load_unlocked();
    bool replaced = false;
    for (auto& existing : records) {
        if (existing.product_id == record.product_id) {
            // Replacing in place keeps the record's position in the file.
            existing = record;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        records.push_back(record);
    return save_unlocked(records);
}

Result<void> remove_installed_records(const std::string& product_id)
{
    std::lock_guard guard(records_lock());
    auto records = load_unlocked();
    // The file is saved even when nothing matched.
    std::erase_if(records, [&](const InstalledRecord& r) { return r.product_id == product_id; });
    return save_unlocked(records);
}

} // namespace velmora
