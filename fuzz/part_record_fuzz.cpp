// libFuzzer target over the download part record reader ("<target>.part.json").
//
// The input is the record file. A record that loads must hold together (ranges in order, inside
// the size) and come back the same after it is saved and loaded again.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "downloader/part_record.h"

namespace {

using namespace velmora;

void require(bool holds)
{
    if (!holds)
        std::abort();
}

const std::filesystem::path& target()
{
    static const std::filesystem::path path = [] {
        char folder[] = "/tmp/velmora-part-record-fuzz.XXXXXX";
        if (!mkdtemp(folder))
            std::abort();
        return std::filesystem::path(folder) / "file.zip";
    }();
    return path;
}

bool same(const PartRecord& a, const PartRecord& b)
{
    if (a.url != b.url || a.size != b.size || a.etag != b.etag || a.last_modified != b.last_modified
        || a.done.size() != b.done.size())
        return false;
    for (size_t i = 0; i < a.done.size(); ++i) {
        if (a.done[i].begin != b.done[i].begin || a.done[i].end != b.done[i].end)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        std::ofstream out(part_record_path(target()), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        require(bool(out));
    }
    auto record = load_part_record(target());
    if (!record)
        return 0;
    uint64_t at = 0;
    for (auto& range : record->done) {
        require(range.begin >= at && range.begin < range.end && range.end <= record->size);
        at = range.end;
    }
    require(bool(save_part_record(target(), *record)));
    auto again = load_part_record(target());
    require(again && same(*record, *again));
    return 0;
}
