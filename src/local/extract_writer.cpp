#include "local/extract_writer.h"

#include <cerrno>

#include "base/text_fill.h"
#include "base/texts.h"
#include "platform/files.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

Result<void> create_folders(const fs::path& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        return fail(texts::create_folder_failed, ec.message());
    return {};
}

} // namespace

ExtractWriter::ExtractWriter()
{
    for (size_t i = 0; i < block_count; ++i) {
        m_blocks.push_back(std::make_unique<uint8_t[]>(block_size));
        m_free.push_back(m_blocks.back().get());
    }
    m_thread = std::thread([this] { run(); });
}

ExtractWriter::~ExtractWriter()
{
    (void)finish();
    {
        std::lock_guard guard(m_lock);
        m_closing = true;
    }
    m_has_job.notify_one();
    m_thread.join();
    if (m_file)
        std::fclose(m_file);
}

void ExtractWriter::push(Job job)
{
    {
        std::lock_guard guard(m_lock);
        m_jobs.push_back(std::move(job));
    }
    m_has_job.notify_one();
}

void ExtractWriter::make_folders(const fs::path& folder) { push(Job{Step::folders, folder}); }

void ExtractWriter::create_file(const fs::path& path) { push(Job{Step::create, path}); }

std::span<uint8_t> ExtractWriter::take_block()
{
    std::unique_lock guard(m_lock);
    m_has_free.wait(guard, [&] { return !m_free.empty(); });
    uint8_t* block = m_free.front();
    m_free.pop_front();
    return std::span<uint8_t>(block, block_size);
}

void ExtractWriter::write(std::span<uint8_t> block, size_t used)
{
    Job job{Step::write, {}};
    job.data = block.data();
    job.used = used;
    push(std::move(job));
}

void ExtractWriter::close_file(bool executable)
{
    Job job{Step::close, {}};
    job.executable = executable;
    push(std::move(job));
}

bool ExtractWriter::failed() const
{
    std::lock_guard guard(m_lock);
    return m_error.has_value();
}

Result<void> ExtractWriter::finish()
{
    std::unique_lock guard(m_lock);
    m_idle.wait(guard, [&] { return m_jobs.empty() && !m_busy; });
    if (m_error)
        return tl::unexpected(*m_error);
    return {};
}

void ExtractWriter::run()
{
    std::unique_lock guard(m_lock);
    for (;;) {
        m_has_job.wait(guard, [&] { return !m_jobs.empty() || m_closing; });
        if (m_jobs.empty())
            return;
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_busy = true;
        bool skip = m_error.has_value();
        guard.unlock();
        Result<void> done;
        if (!skip)
            done = perform(job);
        guard.lock();
        if (!done && !m_error)
            m_error = done.error();
        if (job.data) {
            m_free.push_back(job.data);
            m_has_free.notify_one();
        }
        m_busy = false;
        if (m_jobs.empty())
            m_idle.notify_all();
    }
}

Result<void> ExtractWriter::perform(const Job& job)
{
    auto copy_failed = [](std::string text) { return fail(texts::portable_copy_failed, text); };
    switch (job.step) {
    case Step::folders:
        return create_folders(job.path);
    case Step::create: {
        fs::path parent = job.path.parent_path();
        if (parent != m_last_parent) {
            TRY(create_folders(parent));
            m_last_parent = parent;
        }
        // Whatever non-folder is there goes first: a link is replaced, never followed.
        std::error_code ec;
        auto status = fs::symlink_status(job.path, ec);
        if (!ec && fs::exists(status) && !fs::is_directory(status))
            fs::remove(job.path, ec);
        m_file = std::fopen(job.path.c_str(), "wbx");
        if (!m_file)
            return fail(
                fill(texts::portable_file_create_failed, {job.path.string(), platform::system_error_text(errno)}));
        // Blocks are written whole; a stdio buffer would split each into two system calls.
        std::setvbuf(m_file, nullptr, _IONBF, 0);
        m_path = job.path;
        return {};
    }
    case Step::write:
        if (job.used > 0 && std::fwrite(job.data, 1, job.used, m_file) != job.used)
            return copy_failed(platform::system_error_text(errno));
        return {};
    case Step::close: {
        std::FILE* file = m_file;
        m_file = nullptr;
        if (std::fclose(file) != 0)
            return copy_failed(platform::system_error_text(errno));
        // Only the owner's execute bit of a Unix mode is kept, and always as 0755: never set-uid,
        // set-gid or anything else the archive asks for.
        if (job.executable) {
            std::error_code ec;
            fs::permissions(m_path, fs::perms(0755), fs::perm_options::replace, ec);
            if (ec)
                return copy_failed(ec.message());
        }
        return {};
    }
    }
    return {};
}

} // namespace velmora
