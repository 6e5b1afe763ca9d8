#include "local/portable_extract.h"

#include "base/text_fill.h"
#include "base/texts.h"
#include "base/utf8.h"
#include "local/extract_staging.h"
#include "local/extract_writer.h"
#include "local/installed_apps.h"
#include "local/installed_records.h"
#include "platform/files.h"
#include "platform/folder_handle.h"
#include "platform/path_text.h"
#include "support/time.h"
#include "zip/zip_archive.h"
#include "zip/zip_safe_path.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// Entries are decoded in 8 KiB chunks into the writer's larger blocks: a write costs about as much
// as decoding 8 KiB, and the writer's thread does it while the next chunks are decoded.
constexpr size_t copy_chunk = 8 * 1024;

// Decodes one entry into the writer's blocks; a failure of the writer stops it early.
Result<void> copy_entry(zip::EntryReader& reader, ExtractWriter& writer)
{
    for (;;) {
        auto block = writer.take_block();
        size_t filled = 0;
        while (block.size() - filled >= copy_chunk) {
            auto count = reader.read(block.subspan(filled, copy_chunk));
            if (!count) {
                writer.write(block, filled);
                return fail(texts::portable_copy_failed, count.error().text);
            }
            if (*count == 0) {
                writer.write(block, filled);
                return {};
            }
            filled += *count;
        }
        writer.write(block, filled);
        if (writer.failed())
            return {};
    }
}

std::vector<std::string> components_of(const fs::path& relative)
{
    std::vector<std::string> components;
    for (auto& part : relative)
        components.push_back(platform::path_text(part));
    return components;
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

} // namespace

Result<void> unpack_portable_archive(const fs::path& archive_path, const fs::path& target)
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

    // Everything is written and checked (size and CRC) in the staging folder first; the target
    // changes only once every entry is whole, and not at all when one is not.
    auto staging = TRY(ExtractStaging::make(target, *target_folder));
    std::vector<ExtractStaging::Entry> entries;
    {
        ExtractWriter writer(staging.content());
        // What the writer failed at came first: it is behind the decoding, never ahead.
        auto first_failure = [&](Error error) -> Result<void> {
            TRY(writer.finish());
            return tl::unexpected(std::move(error));
        };
        for (size_t index = 0; index < archive->entry_count() && !writer.failed(); ++index) {
            const zip::EntryInfo& entry = archive->entry(index);
            auto reader = archive->open_entry(index);
            if (!reader)
                return first_failure(fail(texts::portable_entry_failed, reader.error().text).value());
            auto relative = zip::safe_relative_path(entry.name);
            if (!relative)
                continue;
            ExtractStaging::Entry written{components_of(*relative), zip::is_folder_name(entry.name)};
            if (written.folder) {
                if (!written.components.empty()) {
                    writer.make_folders(written.components);
                    entries.push_back(std::move(written));
                }
                continue;
            }
            // A file name with no component left ("a/..") names the target itself.
            if (written.components.empty())
                continue;
            writer.create_file(written.components, entry.owner_executable, target / *relative);
            if (auto copied = copy_entry(*reader, writer); !copied)
                return first_failure(copied.error());
            writer.close_file();
            entries.push_back(std::move(written));
        }
        TRY(writer.finish());
    }
    return staging.move_into(*target_folder, target, entries);
}

Result<void> extract_portable(const fs::path& package, const std::string& product_id, const std::string& target_dir)
{
    std::error_code ec;
    if (!fs::is_regular_file(package, ec))
        return fail(texts::portable_package_missing);
    if (trim(target_dir).empty())
        return fail(texts::portable_target_blank);
    fs::path target = platform::path_from_utf8(target_dir);
    fs::create_directories(target, ec);
    if (ec)
        return fail(texts::portable_target_create_failed, platform::error_code_text(ec));

    TRY(unpack_portable_archive(package, target));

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
    return upsert_installed_record(
        InstalledRecord{product_id, version, target_dir, executable, utc_timestamp(), "github"});
}

} // namespace velmora
