#include "local/extract_writer.h"

#include "base/text_fill.h"
#include "base/texts.h"
#include "platform/path_text.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// No exception may leave the writer's thread, nor leave the writer busy: one thrown by a step
// (memory running out) fails that step like an error.
template<typename Step> Result<void> guarded_step(Step&& step)
{
    try {
        return step();
    } catch (const std::exception& e) {
        return fail(fill(texts::internal_error, e.what()));
    } catch (...) {
        return fail(fill(texts::internal_error, "unknown exception"));
    }
}

} // namespace

// The staging handle is kept by reference and must outlive the writer.
ExtractWriter::ExtractWriter(const platform::FolderHandle& staging) : m_staging(staging)
{
    // 16 blocks of 131072 bytes bound the decoded data held here to 2 MiB.
    for (size_t i = 0; i < block_count; ++i) {
        // Not cleared: only what a caller filled is written, and a block untouched costs no memory.
        m_blocks.push_back(std::make_unique_for_overwrite<uint8_t[]>(block_size));
        m_free.push_back(m_blocks.back().get());
    }
    // Started last, because run() uses the queue and the other fields at once.
    m_thread = std::thread([this] { run(); });
}

ExtractWriter::~ExtractWriter()
{
    (void)finish();
    {
        std::lock_guard guard(m_lock);
        // Set under the lock, so the thread cannot miss it between testing its condition and going
        // to sleep.
        m_closing = true;
    }
    m_has_job.notify_one();
    m_thread.join();
}

void ExtractWriter::push(Job job)
{
    {
        std::lock_guard guard(m_lock);
        m_jobs.push_back(std::move(job));
    }
    m_has_job.notify_one();
}

void ExtractWriter::make_folders(Components folder, size_t entry)
{
    Job job{Step::folders, std::move(folder), {}};
    job.entry = entry;
    push(std::move(job));
}

void ExtractWriter::create_file(Components file, bool executable, fs::path shown, size_t entry)
{
    Job job{Step::create, std::move(file), std::move(shown)};
    job.executable = executable;
    job.entry = entry;
    push(std::move(job));
}

std::span<uint8_t> ExtractWriter::take_block()
{
    // Waits while all blocks are queued or held, which slows a caller that decodes faster than the
    // disk writes. A caller that takes a seventeenth block without handing one back waits forever.
    std::unique_lock guard(m_lock);
    m_has_free.wait(guard, [&] { return !m_free.empty(); });
    uint8_t* block = m_free.front();
    m_free.pop_front();
    return std::span<uint8_t>(block, block_size);
}

void ExtractWriter::write(std::span<uint8_t> block, size_t used)
{
    // Once queued, the block belongs to the writer and must not be touched. Its non-null pointer
    // is what makes run() return it to the pool, even when `used` is 0.
    Job job{Step::write, {}, {}};
    job.data = block.data();
    job.used = used;
    push(std::move(job));
}

void ExtractWriter::close_file() { push(Job{Step::close, {}, {}}); }

void ExtractWriter::write_file_now(
    Components file, bool executable, fs::path shown, size_t entry, std::span<uint8_t> block, size_t used)
{
    std::unique_lock guard(m_lock);
    m_idle.wait(guard, [&] { return m_jobs.empty() && !m_busy; });
    // Busy, and nothing queued: the writer's thread waits for a job, so its state is this thread's.
    m_busy = true;
    bool skip = m_error.has_value();
    guard.unlock();
    Result<void> done;
    if (!skip) {
        m_entry = entry;
        Job create{Step::create, std::move(file), std::move(shown)};
        create.executable = executable;
        Job write{Step::write, {}, {}};
        write.data = block.data();
        write.used = used;
        done = guarded_step([&] { return perform(create); });
        if (done)
            done = guarded_step([&] { return perform(write); });
        // Closed whether or not the write went through: nothing more comes for this file.
        if (m_file) {
            auto closed = guarded_step([&] { return perform(Job{Step::close, {}, {}}); });
            if (done)
                done = closed;
        }
    }
    guard.lock();
    if (!done && !m_error) {
        m_error = done.error();
        m_failed_entry = entry;
    }
    m_free.push_front(block.data()); // the block just used is the next one taken, still in the cache
    m_has_free.notify_one();
    m_busy = false;
    m_idle.notify_all();
}

bool ExtractWriter::failed() const
{
    // False may only mean that the failing job is still queued; finish() gives the final answer.
    std::lock_guard guard(m_lock);
    return m_error.has_value();
}

Result<void> ExtractWriter::finish()
{
    std::unique_lock guard(m_lock);
    // An empty queue is not enough: the last job has left it while it is still being performed,
    // and m_busy covers that time.
    m_idle.wait(guard, [&] { return m_jobs.empty() && !m_busy; });
    if (m_error)
        return tl::unexpected(*m_error);
    return {};
}

size_t ExtractWriter::failed_entry() const
{
    // 0 is also the value before any failure, so it means an entry only when finish() has returned
    // an error.
    std::lock_guard guard(m_lock);
    return m_failed_entry;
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
        if (!skip) {
            if (job.step == Step::folders || job.step == Step::create)
                m_entry = job.entry;
            done = guarded_step([&] { return perform(job); });
        }
        guard.lock();
        if (!done && !m_error) {
            m_error = done.error();
            m_failed_entry = m_entry;
        }
        if (job.data) {
            m_free.push_front(job.data);
            m_has_free.notify_one();
        }
        m_busy = false;
        if (m_jobs.empty())
            m_idle.notify_all();
    }
}

Result<const platform::FolderHandle*> ExtractWriter::open_folders(const Components& components, size_t count)
{
    Components wanted(components.begin(), components.begin() + count);
    // Consecutive files of one folder reuse its open handle instead of walking down from the
    // staging folder again.
    if (m_last_parent_folder && wanted == m_last_parent)
        return &*m_last_parent_folder;
    // Dropped before the walk, so a failure halfway leaves no handle that a later call could
    // match.
    m_last_parent_folder.reset();
    const platform::FolderHandle* at = &m_staging;
    std::optional<platform::FolderHandle> opened;
    for (auto& name : wanted) {
        auto next = at->folder(name, true);
        if (!next)
            return fail(texts::create_folder_failed, next.error().text);
        opened = std::move(*next);
        at = &*opened;
    }
    // A count of 0 means an entry at the top, whose parent is the staging folder itself.
    if (!opened)
        return &m_staging;
    m_last_parent = std::move(wanted);
    m_last_parent_folder = std::move(opened);
    // The pointer holds only until a call for another folder replaces the cached handle.
    return &*m_last_parent_folder;
}

Result<void> ExtractWriter::perform(const Job& job)
{
    auto copy_failed = [](std::string text) { return fail(texts::portable_copy_failed, text); };
    switch (job.step) {
    case Step::folders:
        return open_folders(job.components, job.components.size()).map([](auto) {});
    case Step::create: {
        // With no components, size() - 1 below would wrap around to a huge count.
        VERIFY(!job.components.empty());
        auto parent = TRY(open_folders(job.components, job.components.size() - 1));
        auto file = parent->create_file(job.components.back(), job.executable);
        if (!file)
            return fail(fill(texts::portable_file_create_failed, {platform::path_text(job.shown), file.error().text}));
        m_file = std::move(*file);
        return {};
    }
    case Step::write:
        // An empty file needs no write; creating it was enough.
        if (job.used > 0) {
            if (auto written = m_file->write(std::span<const uint8_t>(job.data, job.used)); !written)
                return copy_failed(written.error().text);
        }
        return {};
    case Step::close: {
        // m_file is emptied before closing, so it is unset even when the close fails.
        auto file = std::move(*m_file);
        m_file.reset();
        if (auto closed = file.close(); !closed)
            return copy_failed(closed.error().text);
        return {};
    }
    }
    return {};
}

} // namespace velmora
