#include "local/portable_extract.h"

#include "base/texts.h"
#include "base/utf8.h"
#include "local/extract_writer.h"
#include "local/installed_apps.h"
#include "local/installed_records.h"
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

} // namespace

Result<void> unpack_portable_archive(const fs::path& archive_path, const fs::path& target)
{
    auto archive = zip::Archive::open(archive_path);
    if (!archive) {
        const auto& error = archive.error();
        bool file_step = error.step == zip::Archive::FailedStep::open_file;
        return fail(file_step ? texts::portable_open_failed : texts::portable_not_zip, error.text);
    }

    ExtractWriter writer;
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
        fs::path destination = target / *relative;
        if (zip::is_folder_name(entry.name)) {
            writer.make_folders(destination);
            continue;
        }
        // A file name with no component left ("a/..") names the target itself.
        if (relative->empty())
            continue;
        writer.create_file(destination);
        if (auto copied = copy_entry(*reader, writer); !copied)
            return first_failure(copied.error());
        writer.close_file(entry.owner_executable);
    }
    return writer.finish();
}

Result<void> extract_portable(const fs::path& package, const std::string& product_id, const std::string& target_dir)
{
    std::error_code ec;
    if (!fs::is_regular_file(package, ec))
        return fail(texts::portable_package_missing);
    if (trim(target_dir).empty())
        return fail(texts::portable_target_blank);
    fs::path target(target_dir);
    fs::create_directories(target, ec);
    if (ec)
        return fail(texts::portable_target_create_failed, ec.message());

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
        version = read_product_version(*executable).value_or("");
    return upsert_installed_record(
        InstalledRecord{product_id, version, target_dir, executable, utc_timestamp(), "github"});
}

} // namespace velmora
