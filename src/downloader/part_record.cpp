#include "downloader/part_record.h"

#include "platform/files.h"
#include "support/json.h"

namespace velmora {

namespace {

// A missing key and a value that is not a 64-bit unsigned number look the same to the caller; the
// check yields something true when the value does not fit.
std::optional<uint64_t> read_unsigned(const Json& object, const char* key)
{
    const Json* value = member(object, key);
    if (!value || check_unsigned(*value, 64))
        return std::nullopt;
    return value->get<uint64_t>();
}

std::optional<std::string> read_string(const Json& object, const char* key)
{
    const Json* value = member(object, key);
    if (!value || check_string(*value))
        return std::nullopt;
    return value->get<std::string>();
}

} // namespace

std::filesystem::path part_file_path(const std::filesystem::path& target)
{
    auto path = target;
    // Appended to the whole name, so "a.zip" becomes "a.zip.part" and keeps its own extension.
    path += ".part";
    return path;
}

std::filesystem::path part_record_path(const std::filesystem::path& target)
{
    auto path = target;
    path += ".part.json";
    return path;
}

std::optional<PartRecord> load_part_record(const std::filesystem::path& target)
{
    auto text = platform::read_text_file(part_record_path(target));
    if (!text)
        return std::nullopt;
    auto parsed = parse_json(*text);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const Json& json = *parsed;
    PartRecord record;
    auto url = read_string(json, "url");
    auto size = read_unsigned(json, "size");
    auto etag = read_string(json, "etag");
    auto last_modified = read_string(json, "lastModified");
    const Json* done = member(json, "done");
    // The validators may be empty strings, but their keys have to be there.
    if (!url || !size || !etag || !last_modified || !done || !done->is_array())
        return std::nullopt;
    record.url = *url;
    record.size = *size;
    record.etag = *etag;
    record.last_modified = *last_modified;
    uint64_t at = 0;
    for (auto& range : *done) {
        if (!range.is_array() || range.size() != 2 || check_unsigned(range[0], 64) || check_unsigned(range[1], 64))
            return std::nullopt;
        ByteRange r{range[0].get<uint64_t>(), range[1].get<uint64_t>()};
        // Ranges must be non-empty, ascending and within the size. After [0, 40], a range [40, 70]
        // passes because touching is allowed, while [30, 70] is refused since 30 is before 40.
        if (r.begin < at || r.end <= r.begin || r.end > record.size)
            return std::nullopt;
        record.done.push_back(r);
        at = r.end;
    }
    return record;
}

Result<void> save_part_record(const std::filesystem::path& target, const PartRecord& record)
{
    Json json = Json::object();
    json["url"] = record.url;
    json["size"] = record.size;
    json["etag"] = record.etag;
    json["lastModified"] = record.last_modified;
    Json done = Json::array();
    // Each range becomes a pair [begin, end] with the end exclusive, as loading reads it.
    for (auto& r : record.done)
        done.push_back(Json::array({r.begin, r.end}));
    json["done"] = std::move(done);
    return platform::replace_file(part_record_path(target), dump_indented(json));
}

void remove_part(const std::filesystem::path& target)
{
    std::error_code ignored;
    // The error-code overloads do not throw when a file is missing or cannot be deleted.
    std::filesystem::remove(part_file_path(target), ignored);
    std::filesystem::remove(part_record_path(target), ignored);
}

bool file_of_other_download(const std::filesystem::path& target, const std::string& url)
{
    std::error_code file_error;
    std::error_code part_error;
    bool file = std::filesystem::exists(std::filesystem::symlink_status(target, file_error));
    bool part = std::filesystem::exists(std::filesystem::symlink_status(part_file_path(target), part_error));
    if (!file && !part)
        return false;
    auto record = load_part_record(target);
    return !record || record->url != url;
}

} // namespace velmora
