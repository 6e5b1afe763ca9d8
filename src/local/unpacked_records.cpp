#include "local/unpacked_records.h"

#include <algorithm>
#include <mutex>

#include "platform/folder_handle.h"
#include "platform/path_text.h"
#include "settings/data_folders.h"
#include "support/json_file.h"

namespace velmora {

namespace fs = std::filesystem;
using platform::FolderHandle;

namespace {

constexpr const char* unpacked_file_name = "unpacked.json";

// Every read-modify-write of the file runs under this lock (see installed_records).
std::mutex& unpacked_lock()
{
    static std::mutex lock;
    return lock;
}

fs::path unpacked_records_path() { return data_dir() / unpacked_file_name; }

std::vector<std::string> texts_of(const Json* list)
{
    std::vector<std::string> out;
    if (list && list->is_array()) {
        for (auto& item : *list) {
            if (item.is_string())
                out.push_back(item.get<std::string>());
        }
    }
    return out;
}

// Lenient, as for every file of ours: what does not fit is left out.
std::vector<UnpackedRecord> load_records()
{
    std::vector<UnpackedRecord> out;
    auto file = read_json_file(unpacked_records_path());
    const Json* products = file && file->is_object() ? member(*file, "products") : nullptr;
    if (!products || !products->is_array())
        return out;
    for (auto& item : *products) {
        const Json* id = item.is_object() ? member(item, "productId") : nullptr;
        const Json* location = id ? member(item, "installLocation") : nullptr;
        if (!id || !id->is_string() || !location || !location->is_string())
            continue;
        UnpackedRecord record{id->get<std::string>(), location->get<std::string>(), {}, {}, {}};
        if (const Json* files = member(item, "files"); files && files->is_array()) {
            for (auto& file_item : *files) {
                const Json* path = file_item.is_object() ? member(file_item, "path") : nullptr;
                const Json* size = path ? member(file_item, "size") : nullptr;
                if (path && path->is_string() && size && size->is_number_unsigned())
                    record.files.push_back({path->get<std::string>(), size->get<uint64_t>()});
            }
        }
        record.folders = texts_of(member(item, "folders"));
        record.shortcuts = texts_of(member(item, "shortcuts"));
        out.push_back(std::move(record));
    }
    return out;
}

Result<void> save_records(const std::vector<UnpackedRecord>& records)
{
    Json products = Json::array();
    for (auto& record : records) {
        Json files = Json::array();
        for (auto& file : record.files)
            files.push_back(Json{{"path", file.path}, {"size", file.size}});
        products.push_back(Json{{"productId", record.product_id}, {"installLocation", record.install_location},
            {"files", std::move(files)}, {"folders", record.folders}, {"shortcuts", record.shortcuts}});
    }
    TRY(create_folder(data_dir()));
    return write_json_file(unpacked_records_path(), Json{{"schemaVersion", 1}, {"products", std::move(products)}});
}

// Loads, lets `change` edit the product's record (made empty for `install_location` when there is
// none, or when it is for another folder and `restart_elsewhere` says so), saves.
template<typename Change>
Result<void> change_record(
    const std::string& product_id, const std::string& install_location, bool restart_elsewhere, Change change)
{
    std::lock_guard guard(unpacked_lock());
    auto records = load_records();
    auto found = std::find_if(records.begin(), records.end(), [&](auto& r) { return r.product_id == product_id; });
    if (found == records.end())
        found = records.insert(records.end(), UnpackedRecord{product_id, install_location, {}, {}, {}});
    else if (restart_elsewhere && found->install_location != install_location)
        *found = UnpackedRecord{product_id, install_location, {}, {}, {}};
    change(*found);
    return save_records(records);
}

void add_texts(std::vector<std::string>& to, const std::vector<std::string>& more)
{
    for (auto& text : more) {
        if (std::find(to.begin(), to.end(), text) == to.end())
            to.push_back(text);
    }
}

std::vector<std::string> components(const std::string& path)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        out.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Calls `use` with the folder holding the last component of `parts` below `root`, opened one
// component at a time and never through a link; not at all when it is not there.
template<typename Use> void in_parent(const FolderHandle& root, const std::vector<std::string>& parts, Use use)
{
    std::optional<FolderHandle> at;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        auto next = (at ? *at : root).folder(parts[i], false);
        if (!next)
            return;
        at = std::move(*next);
    }
    use(at ? *at : root);
}

} // namespace

std::optional<UnpackedRecord> find_unpacked_record(const std::string& product_id)
{
    std::lock_guard guard(unpacked_lock());
    for (auto& record : load_records()) {
        if (record.product_id == product_id)
            return record;
    }
    return std::nullopt;
}

Result<void> record_unpacked(const std::string& product_id, const std::string& install_location,
    const std::vector<UnpackedRecord::File>& files, const std::vector<std::string>& folders)
{
    return change_record(product_id, install_location, true, [&](UnpackedRecord& record) {
        for (auto& file : files) {
            auto same = std::find_if(
                record.files.begin(), record.files.end(), [&](auto& known) { return known.path == file.path; });
            if (same == record.files.end())
                record.files.push_back(file);
            else
                same->size = file.size;
        }
        add_texts(record.folders, folders);
    });
}

Result<void> record_shortcuts(
    const std::string& product_id, const std::string& install_location, const std::vector<std::string>& shortcuts)
{
    return change_record(
        product_id, install_location, false, [&](UnpackedRecord& record) { add_texts(record.shortcuts, shortcuts); });
}

Result<void> forget_unpacked(const std::string& product_id)
{
    std::lock_guard guard(unpacked_lock());
    auto records = load_records();
    auto kept = std::erase_if(records, [&](auto& record) { return record.product_id == product_id; });
    if (kept == 0)
        return {};
    return save_records(records);
}

void remove_unpacked(const UnpackedRecord& record)
{
    using Kind = FolderHandle::Kind;
    auto location = platform::path_from_utf8(record.install_location);
    if (auto root = FolderHandle::open(location)) {
        for (auto& file : record.files) {
            auto parts = components(file.path);
            in_parent(*root, parts, [&](const FolderHandle& parent) {
                if (auto kind = parent.kind(parts.back()); kind == Kind::file || kind == Kind::other)
                    (void)parent.remove(parts.back());
            });
        }
        // Deepest first, so that a folder's empty subfolders are gone before it is tried.
        auto folders = record.folders;
        std::sort(folders.begin(), folders.end(),
            [](auto& a, auto& b) { return std::count(a.begin(), a.end(), '/') > std::count(b.begin(), b.end(), '/'); });
        for (auto& folder : folders) {
            auto parts = components(folder);
            in_parent(*root, parts, [&](const FolderHandle& parent) {
                if (parent.kind(parts.back()) == Kind::folder)
                    (void)parent.remove(parts.back()); // only when empty
            });
        }
        if (auto left = root->names(); left && left->empty()) {
            std::error_code ignored;
            fs::remove(location, ignored);
        }
    }
    for (auto& shortcut : record.shortcuts) {
        auto path = platform::path_from_utf8(shortcut);
        if (auto holder = FolderHandle::open(path.parent_path())) {
            auto name = platform::path_text(path.filename());
            if (auto kind = holder->kind(name); kind == Kind::file || kind == Kind::other)
                (void)holder->remove(name);
        }
    }
}

} // namespace velmora
