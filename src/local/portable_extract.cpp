#include "local/portable_extract.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

#include "base/text_fill.h"
#include "base/texts.h"
#include "base/utf8.h"
#include "local/extract_staging.h"
#include "local/extract_writer.h"
#include "local/installed_apps.h"
#include "local/installed_records.h"
#include "local/running_products.h"
#include "local/unpack_plan.h"
#include "local/unpack_schedule.h"
#include "platform/files.h"
#include "platform/folder_handle.h"
#include "platform/path_text.h"
#include "platform/process.h"
#include "support/time.h"
#include "zip/zip_archive.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

constexpr size_t max_threads = 16;
// Decoder memory of all threads together (LZMA and XZ dictionaries, Zstandard windows, bzip2's
// block arrays), whatever their number: with the writers' blocks an unpacking stays below 64 MiB
// with any method. Threads wait for a share; an entry whose decoder needs more than the whole
// budget runs alone.
constexpr uint64_t decoder_memory_budget = 48 * 1024 * 1024;
// Entries of one folder a thread takes at once (see folder_runs): up to 16, or up to a few blocks
// of the writer's.
constexpr size_t run_length = 16;
constexpr uint64_t run_bytes = 1024 * 1024;

// Entries are decoded in 8 KiB chunks into the writer's larger blocks: a write costs about as much
// as decoding 8 KiB, and the writer's thread does it while the next chunks are decoded.
constexpr size_t copy_chunk = 8 * 1024;

// Decodes one file entry into the writer's blocks. One that ends within its first block (most
// entries) is written at once by this thread; a longer one goes to the writer's thread block by
// block while the next are decoded. A failure of the writer stops it early.
Result<void> unpack_file(zip::EntryReader& reader, ExtractWriter& writer, const PlannedEntry& entry, size_t index)
{
    bool handed_over = false;
    for (;;) {
        auto block = writer.take_block();
        size_t filled = 0;
        Result<size_t> count = 0;
        bool ended = false;
        while (!ended && block.size() - filled >= copy_chunk) {
            count = reader.read(block.subspan(filled, copy_chunk));
            ended = !count || *count == 0;
            filled += count.value_or(0);
        }
        if (ended && !handed_over) {
            writer.write_file_now(entry.written.components, entry.executable, entry.shown, index, block, filled);
        } else {
            if (!handed_over)
                writer.create_file(entry.written.components, entry.executable, entry.shown, index);
            handed_over = true;
            writer.write(block, filled);
            if (ended && count)
                writer.close_file();
        }
        if (!count)
            return fail(texts::portable_copy_failed, count.error().text);
        if (ended || writer.failed())
            return {};
    }
}

// What the archive says it holds, with a margin of 1% for the file system's own needs, against
// what the target's file system has left: a small archive may claim to unpack to far more.
Result<void> check_free_space(const zip::Archive& archive, const platform::FolderHandle& target)
{
    constexpr uint64_t mb = 1024 * 1024;
    uint64_t declared = 0;
    for (size_t index = 0; index < archive.entry_count(); ++index) {
        uint64_t size = archive.entry(index).size;
        declared = size > UINT64_MAX - declared ? UINT64_MAX : declared + size;
    }
    uint64_t needed = declared + declared / 100;
    if (needed < declared)
        needed = UINT64_MAX;
    auto free = target.free_bytes();
    if (!free || needed <= *free)
        return {};
    return fail(fill(
        texts::portable_disk_full, {std::to_string(needed / mb + (needed % mb != 0)), std::to_string(*free / mb)}));
}

// Threads for unpacking: as many as asked, else one per core this process may use (at most
// max_threads), and no more than there are files.
size_t thread_count(size_t asked, const std::vector<PlannedEntry>& plan)
{
    size_t files = 0;
    for (auto& entry : plan)
        files += entry.kind == PlannedEntry::Kind::file;
    size_t threads = asked ? asked : std::clamp<size_t>(platform::usable_cores(), 1, max_threads);
    return std::clamp<size_t>(files, 1, threads);
}

// One thread's part: runs taken from the schedule in turn, each entry decoded by this thread into
// its own writer, which works through them in the same order while the next bytes are decoded.
// After a failure the thread goes on with what the schedule still has (the entries before it),
// with a new writer when the old one failed.
void unpack_entries(const zip::Archive& archive, const std::vector<PlannedEntry>& plan,
    const platform::FolderHandle& content, UnpackSchedule& schedule)
{
    std::optional<ExtractWriter> writer(std::in_place, content);
    // What the writer failed at came first: it is behind the decoding, never ahead.
    auto writer_failed = [&] {
        auto finished = writer->finish();
        if (!finished)
            schedule.fail(writer->failed_entry(), finished.error());
        return !finished;
    };
    // False when the entry failed; the failure is recorded.
    auto unpack = [&](size_t index) {
        const PlannedEntry& entry = plan[index];
        auto reader = archive.open_entry(index);
        if (!reader) {
            if (!writer_failed())
                schedule.fail(index, fail(texts::portable_entry_failed, reader.error().text).value());
            return false;
        }
        if (entry.kind == PlannedEntry::Kind::skip)
            return true;
        if (entry.kind == PlannedEntry::Kind::folder) {
            writer->make_folders(entry.written.components, index);
            return true;
        }
        Result<void> copied;
        {
            auto memory = schedule.reserve(reader->memory());
            zip::EntryReader decoding = std::move(*reader); // its decoder's memory goes before the reservation
            copied = unpack_file(decoding, *writer, entry, index);
        }
        if (!copied) {
            if (!writer_failed())
                schedule.fail(index, copied.error());
            return false;
        }
        return true;
    };
    while (auto run = schedule.next_run()) {
        for (size_t index : *run) {
            if (writer->failed() || schedule.stopped_before(index) || !unpack(index))
                break;
        }
        if (writer->failed()) {
            writer_failed();
            writer.emplace(content);
        }
    }
    writer_failed();
}

// No exception may leave a thread: one that fails (out of memory, no thread for its writer) fails
// the whole unpacking, since an entry it had taken would be missing.
void unpack_entries_guarded(const zip::Archive& archive, const std::vector<PlannedEntry>& plan,
    const platform::FolderHandle& content, UnpackSchedule& schedule)
{
    try {
        unpack_entries(archive, plan, content, schedule);
    } catch (const std::exception& error) {
        schedule.fail(0, fail(texts::portable_copy_failed, error.what()).value());
    }
}

} // namespace

Result<UnpackedFiles> unpack_portable_archive(const fs::path& archive_path, const fs::path& target, size_t threads)
{
    auto archive = zip::Archive::open(archive_path);
    if (!archive) {
        const auto& error = archive.error();
        bool file_step = error.step == zip::Archive::FailedStep::open_file;
        return fail(file_step ? texts::portable_open_failed : texts::portable_not_zip, error.text);
    }
    auto target_folder = platform::FolderHandle::open(target);
    if (!target_folder)
        return fail(texts::portable_target_create_failed, target_folder.error().text);
    TRY(check_free_space(*archive, *target_folder));
    auto plan = plan_entries(*archive, target);
    // An archive whose every name was unsafe or empty would give an "installed" empty folder.
    if (std::all_of(plan.begin(), plan.end(), [](auto& entry) { return entry.kind == PlannedEntry::Kind::skip; }))
        return fail(texts::portable_nothing_to_unpack);

    // A run that died during its move into this target is rolled back before this one begins.
    ExtractStaging::finish_interrupted(target);
    // Everything is written and checked (size and CRC) in the staging folder first; the target
    // changes only once every entry is whole, and not at all when one is not.
    auto staging = TRY(ExtractStaging::make(target, *target_folder));
    size_t workers = entries_collide(plan) ? 1 : thread_count(threads, plan);
    UnpackSchedule schedule(folder_runs(plan, run_length, run_bytes), decoder_memory_budget);
    {
        std::vector<std::thread> others;
        for (size_t i = 1; i < workers; ++i) {
            try {
                others.emplace_back([&] { unpack_entries_guarded(*archive, plan, staging.content(), schedule); });
            } catch (const std::system_error&) {
                break; // the threads there are share the work
            }
        }
        unpack_entries_guarded(*archive, plan, staging.content(), schedule);
        for (auto& thread : others)
            thread.join();
    }
    if (auto failure = schedule.failure())
        return tl::unexpected(*failure);
    std::vector<ExtractStaging::Entry> entries;
    UnpackedFiles unpacked;
    std::set<std::string> folders;
    for (auto& entry : plan) {
        if (entry.kind == PlannedEntry::Kind::skip)
            continue;
        const auto& parts = entry.written.components;
        std::string path;
        for (size_t i = 0; i < parts.size(); ++i) {
            path += (i ? "/" : "") + parts[i];
            if (i + 1 < parts.size() || entry.written.folder)
                folders.insert(path);
        }
        if (!entry.written.folder)
            unpacked.files.push_back({path, entry.size});
        entries.push_back(std::move(entry.written));
    }
    TRY(staging.move_into(*target_folder, target, entries));
    unpacked.folders.assign(folders.begin(), folders.end());
    return unpacked;
}

Result<void> extract_portable(const fs::path& package, const std::string& product_id, const std::string& target_dir)
{
    std::error_code ec;
    if (!fs::is_regular_file(package, ec))
        return fail(texts::portable_package_missing);
    if (trim(target_dir).empty())
        return fail(texts::portable_target_blank);
    fs::path target = platform::path_from_utf8(target_dir);
    // Files in use cannot be replaced on Windows: the move would fail half-way and roll back.
    TRY(refuse_if_running(target, product_id));
    // Made as given: a name's trailing blanks stay on Windows too.
    if (auto made = platform::create_folders(target); !made)
        return fail(texts::portable_target_create_failed, made.error().text);

    auto unpacked = TRY(unpack_portable_archive(package, target));

    std::string display_name = product_id;
    for (const auto& product : known_products()) {
        if (product.id == product_id) {
            display_name = product.name;
            break;
        }
    }
    auto executable = find_main_executable(target, product_id, display_name);
    std::string version;
    if (executable)
        version = read_product_version(platform::path_from_utf8(*executable)).value_or("");
    TRY(upsert_installed_record(
        InstalledRecord{product_id, version, target_dir, executable, utc_timestamp(), "github"}));
    // For an uninstall that also removes what was unpacked; without the note, only that choice is
    // missing later, so a failure to write it does not fail the install.
    (void)record_unpacked(product_id, target_dir, unpacked.files, unpacked.folders);
    return {};
}

void finish_interrupted_extractions()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (const auto& record : load_installed_records()) {
            if (record.install_location && !trim(*record.install_location).empty())
                ExtractStaging::finish_interrupted(platform::path_from_utf8(*record.install_location));
        }
    });
}

} // namespace velmora
