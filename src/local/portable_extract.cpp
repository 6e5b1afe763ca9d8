#include "local/portable_extract.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include "downloader/download_registry.h"
#include "local/installed_apps.h"
#include "local/installed_records.h"
#include "platform/file_replace.h"
#include "support/text_fill.h"
#include "support/texts.h"
#include "support/time.h"
#include "support/utf8.h"
#include "zip/zip_archive.h"
#include "zip/zip_safe_path.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// Entries are copied in 8 KiB chunks, but a write costs about as much as decoding 8 KiB, so the
// chunks gather in one larger buffer before they reach the file.
constexpr size_t copy_chunk = 8 * 1024;
constexpr size_t write_buffer_size = 1024 * 1024;

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile()
    {
        if (m_file)
            std::fclose(m_file);
    }

    // Replaces whatever non-folder is at `path` (a link is replaced, never followed) with a new,
    // empty file. The error is the system's text.
    Result<void> create(const fs::path& path)
    {
        std::error_code ec;
        auto status = fs::symlink_status(path, ec);
        if (!ec && fs::exists(status) && !fs::is_directory(status))
            fs::remove(path, ec);
        m_file = std::fopen(path.c_str(), "wbx");
        if (!m_file)
            return fail(platform::system_error_text(errno));
        return {};
    }

    Result<void> write(const uint8_t* data, size_t size)
    {
        if (size > 0 && std::fwrite(data, 1, size, m_file) != size)
            return fail(platform::system_error_text(errno));
        return {};
    }

    Result<void> close()
    {
        std::FILE* file = m_file;
        m_file = nullptr;
        if (std::fclose(file) != 0)
            return fail(platform::system_error_text(errno));
        return {};
    }

private:
    std::FILE* m_file = nullptr;
};

Result<void> create_folders(const fs::path& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        return fail(texts::create_folder_failed, ec.message());
    return {};
}

Result<void> copy_entry(zip::EntryReader& reader, OutputFile& file, std::vector<uint8_t>& buffer)
{
    auto copy_failed = [](const Error& error) { return fail(texts::portable_copy_failed, error.text); };
    size_t filled = 0;
    while (true) {
        if (buffer.size() - filled < copy_chunk) {
            if (auto written = file.write(buffer.data(), filled); !written)
                return copy_failed(written.error());
            filled = 0;
        }
        auto count = reader.read(std::span<uint8_t>(buffer.data() + filled, copy_chunk));
        if (!count)
            return copy_failed(count.error());
        if (*count == 0)
            break;
        filled += *count;
    }
    if (auto written = file.write(buffer.data(), filled); !written)
        return copy_failed(written.error());
    if (auto closed = file.close(); !closed)
        return copy_failed(closed.error());
    return {};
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

    std::vector<uint8_t> buffer(write_buffer_size);
    fs::path last_parent;
    for (size_t index = 0; index < archive->entry_count(); ++index) {
        const zip::EntryInfo& entry = archive->entry(index);
        auto reader = archive->open_entry(index);
        if (!reader)
            return fail(texts::portable_entry_failed, reader.error().text);
        auto relative = zip::safe_relative_path(entry.name);
        if (!relative)
            continue;
        fs::path destination = target / *relative;
        if (zip::is_folder_name(entry.name)) {
            TRY(create_folders(destination));
            continue;
        }
        // A file name with no component left ("a/..") names the target itself.
        if (relative->empty())
            continue;

        fs::path parent = destination.parent_path();
        if (parent != last_parent) {
            TRY(create_folders(parent));
            last_parent = parent;
        }
        OutputFile file;
        if (auto created = file.create(destination); !created)
            return fail(fill(fill(texts::portable_file_create_failed, destination.string()), created.error().text));
        TRY(copy_entry(*reader, file, buffer));
        // Only the owner's execute bit of a Unix mode is kept, and always as 0755: never set-uid,
        // set-gid or anything else the archive asks for.
        if (entry.owner_executable) {
            std::error_code ec;
            fs::permissions(destination, fs::perms(0755), fs::perm_options::replace, ec);
            if (ec)
                return fail(texts::portable_copy_failed, ec.message());
        }
    }
    return {};
}

Result<void> extract_portable(AppState& state, const std::string& download_id, const std::string& target_dir)
{
    auto task = find_task(state, download_id);
    if (!task)
        return fail(texts::local_download_not_found);
    std::error_code ec;
    if (!fs::is_regular_file(task->path, ec))
        return fail(texts::portable_package_missing);
    if (trim(target_dir).empty())
        return fail(texts::portable_target_blank);
    fs::path target(target_dir);
    fs::create_directories(target, ec);
    if (ec)
        return fail(texts::portable_target_create_failed, ec.message());

    TRY(unpack_portable_archive(task->path, target));

    std::string display_name = task->product_id;
    for (const auto& product : known_products()) {
        if (product.id == task->product_id) {
            display_name = product.name;
            break;
        }
    }
    auto executable = find_main_executable(target, task->product_id, display_name);
    std::string version;
    if (executable)
        version = read_product_version(*executable).value_or("");
    return upsert_installed_record(
        InstalledRecord{task->product_id, version, target_dir, executable, utc_timestamp(), "github"});
}

} // namespace velmora
