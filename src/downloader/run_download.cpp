#include "downloader/run_download.h"

#include <chrono>

#include "base/ascii_case.h"
#include "base/text_fill.h"
#include "base/texts.h"
#include "base/utf8.h"
#include "downloader/block_writer.h"
#include "downloader/download_registry.h"
#include "downloader/download_settings.h"
#include "downloader/part_record.h"
#include "downloader/prune_installers.h"
#include "downloader/segmented_download.h"
#include "net/transfer.h"

namespace velmora {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto event_interval = std::chrono::milliseconds(200);
// How long one connection runs before its speed decides whether more join it, and the speed from
// which it goes on alone.
constexpr auto watch_time = std::chrono::milliseconds(500);
constexpr double fast_connection = 100e6;

void send_final(
    const DownloadContext& context, const std::string& id, uint64_t downloaded, uint64_t total, TaskState state)
{
    emit_progress(context.emit, DownloadProgress{id, downloaded, total, 0, state});
}

// One transfer of one task, from the response head to the end of the body.
class DownloadJob final : public net::TransferReceiver {
public:
    DownloadJob(
        const DownloadContext& context, std::shared_ptr<TaskRecord> record, DownloadTask inputs, size_t connections)
        : m_context(context), m_record(std::move(record)), m_task(std::move(inputs)), m_total(m_task.total),
          m_connections(connections)
    {
    }

    void run();

private:
    net::Flow on_head(const net::ResponseHead& head) override;
    net::Flow on_block(std::span<const char> block) override;
    net::Flow on_wait() override;

    bool cancel_requested() const { return m_task.cancel->load(); }
    void fail(const std::string& reason, uint64_t downloaded, uint64_t total)
    {
        fail_task(m_context, *m_record, reason, downloaded, total);
    }
    void finish_cancelled();
    void maybe_send_running();
    std::optional<PartRecord> segment_offer(const net::ResponseHead& head) const;
    void run_segments(const PartRecord& part, bool resumed, std::unique_ptr<platform::Sha256> digest = nullptr);
    void continue_in_pieces();
    void start_again(size_t connections);

    const DownloadContext& m_context;
    std::shared_ptr<TaskRecord> m_record;
    DownloadTask m_task; // the inputs, copied when the job started

    uint64_t m_existing = 0;
    uint64_t m_total = 0;
    std::unique_ptr<platform::Sha256> m_digest;
    std::unique_ptr<BlockWriter> m_writer;

    // At most this many connections; 1 is the plain transfer into the target file.
    size_t m_connections = 1;
    bool m_started_over = false;
    PartRecord m_offer; // the file as the first answer showed it, for Stop::segments
    bool m_watching = false; // while the one connection's speed decides whether more join it
    Clock::time_point m_head_at;

    // Why the receiver stopped the transfer.
    enum class Stop { none, cancelled, write_failed, refused, segments } m_stop = Stop::none;
    std::string m_refusal; // the reason of a refused head (status, file)
    uint64_t m_refusal_downloaded = 0;

    Clock::time_point m_last_event;
    uint64_t m_bytes_at_last_event = 0;
};

void DownloadJob::run()
{
    // A part file with its record is a segmented download to go on with, whatever the settings say
    // now; the target file's own length counts only without one.
    auto part = load_part_record(m_task.path);
    std::error_code exists_error;
    bool has_part = std::filesystem::exists(part_file_path(m_task.path), exists_error);
    if (part && has_part && part->url == m_task.url && !(part->etag.empty() && part->last_modified.empty()))
        return run_segments(*part, true);
    // Pieces of a file whose version cannot be told are never put together with new ones.
    if (part || has_part)
        remove_part(m_task.path);

    std::error_code size_error;
    auto size = std::filesystem::file_size(m_task.path, size_error);
    m_existing = size_error ? 0 : size;

    // The file is already as long as the catalog says: verify it without a request.
    if (m_existing > 0 && m_task.total > 0 && m_existing >= m_task.total) {
        platform::Sha256 digest;
        if (auto read = hash_file(m_task.path, digest); !read)
            return fail(texts::download_read_failed + read.error().text, m_existing, m_task.total);
        return finish_task(m_context, *m_record, digest.finish(), m_task.sha256, m_existing, m_task.total);
    }

    net::TransferRequest request;
    request.url = m_task.url;
    request.range_from = m_existing;
    auto outcome = net::transfer(request, *this);

    switch (outcome.end) {
    case net::TransferEnd::request_failed:
        return fail(texts::download_request_failed + outcome.error, m_existing, m_task.total);
    case net::TransferEnd::stopped:
        switch (m_stop) {
        case Stop::refused:
            return fail(m_refusal, m_refusal_downloaded, m_total);
        case Stop::cancelled:
            return finish_cancelled();
        case Stop::segments:
            return continue_in_pieces();
        case Stop::write_failed:
        case Stop::none: {
            VERIFY(m_writer != nullptr);
            auto finished = m_writer->finish();
            std::string detail = finished ? std::string("short write") : finished.error().text;
            return fail(texts::write_file_failed + detail, m_writer->written(), m_total);
        }
        }
        break;
    case net::TransferEnd::body_failed: {
        if (cancel_requested())
            return finish_cancelled();
        // Keep every byte received so far: the next task for this file resumes after them.
        auto finished = m_writer->finish();
        if (!finished)
            return fail(texts::write_file_failed + finished.error().text, m_writer->written(), m_total);
        return fail(texts::download_interrupted + outcome.error, m_writer->written(), m_total);
    }
    case net::TransferEnd::complete: {
        auto finished = m_writer->finish();
        if (!finished)
            return fail(texts::write_file_failed + finished.error().text, m_writer->written(), m_total);
        return finish_task(m_context, *m_record, m_digest->finish(), m_task.sha256, m_writer->written(), m_total);
    }
    }
}

net::Flow DownloadJob::on_head(const net::ResponseHead& head)
{
    auto refuse = [&](std::string reason, uint64_t downloaded) {
        m_stop = Stop::refused;
        m_refusal = std::move(reason);
        m_refusal_downloaded = downloaded;
        return net::Flow::stop;
    };
    bool resumed = false;
    if (head.status == 206)
        resumed = m_existing > 0;
    else if (head.status != 200)
        return refuse(fill(texts::download_http_status, std::to_string(head.status)), m_existing);
    // A partial answer continues this file only when it says it starts where the file ends; one
    // that says nothing, or starts elsewhere, would be stitched on at the wrong place.
    if (head.status == 206 && head.range_start != m_existing)
        return refuse(fill(texts::download_http_status, std::to_string(head.status)), m_existing);

    if (auto offer = segment_offer(head)) {
        m_offer = std::move(*offer);
        m_watching = true;
    }

    if (head.content_length)
        m_total = *head.content_length + (resumed ? m_existing : 0);

    auto file = TargetFile::open(m_task.path, resumed ? TargetFile::Mode::append : TargetFile::Mode::truncate);
    if (!file && resumed)
        return refuse(texts::download_open_failed + file.error().text, m_existing);
    if (!file)
        return refuse(texts::download_create_failed + file.error().text, 0);

    uint64_t downloaded = 0;
    m_digest = std::make_unique<platform::Sha256>();
    if (resumed) {
        downloaded = m_existing;
        // Without the old bytes the digest covers only what arrives now (and will not match).
        if (!hash_file(m_task.path, *m_digest))
            m_digest = std::make_unique<platform::Sha256>();
    }
    m_writer = std::make_unique<BlockWriter>(std::move(*file), *m_digest, downloaded);
    m_head_at = Clock::now();
    m_last_event = Clock::now();
    m_bytes_at_last_event = downloaded;
    return net::Flow::proceed;
}

net::Flow DownloadJob::on_block(std::span<const char> block)
{
    if (cancel_requested()) {
        m_stop = Stop::cancelled;
        return net::Flow::stop;
    }
    if (!m_writer->append(block)) {
        m_stop = Stop::write_failed;
        return net::Flow::stop;
    }
    if (m_watching && Clock::now() - m_head_at >= watch_time) {
        // A connection this fast gains nothing from others (the in-order hash is the limit then);
        // a slower one is likely held back per connection, and more of them join it.
        m_watching = false;
        double seconds = std::chrono::duration<double>(Clock::now() - m_head_at).count();
        if (double(m_writer->accepted()) / seconds < fast_connection) {
            m_stop = Stop::segments;
            return net::Flow::stop;
        }
    }
    maybe_send_running();
    return net::Flow::proceed;
}

// A cancel while the server is silent takes effect now rather than when the silence limit
// breaks the stream; the outcome is the same.
net::Flow DownloadJob::on_wait()
{
    if (cancel_requested()) {
        m_stop = Stop::cancelled;
        return net::Flow::stop;
    }
    return net::Flow::proceed;
}

void DownloadJob::maybe_send_running()
{
    auto now = Clock::now();
    auto elapsed = now - m_last_event;
    if (elapsed < event_interval)
        return;
    // Bytes still in the writer's ring count: they are written within milliseconds.
    m_writer->hand_over_partial();
    uint64_t downloaded = m_writer->accepted();
    double seconds = std::max(std::chrono::duration<double>(elapsed).count(), 0.001);
    uint64_t fresh = downloaded > m_bytes_at_last_event ? downloaded - m_bytes_at_last_event : 0;
    double speed = double(fresh) / seconds;
    set_task_state(*m_record, TaskState::running, downloaded, m_total);
    emit_progress(m_context.emit, DownloadProgress{m_task.id, downloaded, m_total, speed, TaskState::running});
    m_last_event = now;
    m_bytes_at_last_event = downloaded;
}

void DownloadJob::finish_cancelled()
{
    uint64_t downloaded = m_existing;
    if (m_writer) {
        m_writer->abandon();
        downloaded = m_writer->written();
    }
    std::error_code ignored;
    std::filesystem::remove(m_task.path, ignored);
    set_task_state(*m_record, TaskState::cancelled, downloaded, m_total);
    send_final(m_context, m_task.id, downloaded, m_total, TaskState::cancelled);
}

// A file to fetch in pieces: large enough, from a server that serves ranges of it.
std::optional<PartRecord> DownloadJob::segment_offer(const net::ResponseHead& head) const
{
    if (m_connections <= 1 || m_existing != 0)
        return std::nullopt;
    std::optional<uint64_t> size;
    if (head.status == 206 && head.range_start == 0)
        size = head.range_size;
    else if (head.status == 200 && head.accepts_ranges)
        size = head.content_length;
    if (!size || *size < segmented_threshold)
        return std::nullopt;
    return PartRecord{m_task.url, *size, head.etag, head.last_modified, {}};
}

// The one connection is slow: what it wrote becomes the front of a part file, hashed already, and
// more connections fetch the rest.
void DownloadJob::continue_in_pieces()
{
    auto finished = m_writer->finish();
    uint64_t have = m_writer->written();
    m_writer.reset();
    if (!finished)
        return fail(texts::write_file_failed + finished.error().text, have, m_offer.size);
    std::error_code renamed;
    std::filesystem::rename(m_task.path, part_file_path(m_task.path), renamed);
    if (renamed)
        return fail(texts::write_file_failed + renamed.message(), have, m_offer.size);
    PartRecord part = m_offer;
    if (have > 0)
        part.done = {{0, have}};
    run_segments(part, false, std::move(m_digest));
}

void DownloadJob::run_segments(const PartRecord& part, bool resumed, std::unique_ptr<platform::Sha256> digest)
{
    size_t connections = std::min<size_t>(m_connections, std::max<uint64_t>(1, part.size / least_piece));
    auto out = run_segmented(m_context, *m_record, m_task, part, connections, resumed, std::move(digest));
    switch (out.end) {
    case SegmentedEnd::finished: {
        if (m_task.sha256 && !digest_matches(out.digest, *m_task.sha256)) {
            remove_part(m_task.path);
            return fail(texts::download_digest_mismatch, out.downloaded, part.size);
        }
        // The target appears whole and verified, or not at all.
        std::error_code renamed;
        std::filesystem::rename(part_file_path(m_task.path), m_task.path, renamed);
        if (renamed)
            return fail(texts::write_file_failed + renamed.message(), out.downloaded, part.size);
        remove_part(m_task.path);
        return finish_task(m_context, *m_record, out.digest, m_task.sha256, out.downloaded, part.size);
    }
    case SegmentedEnd::failed:
        return fail(out.reason, out.downloaded, part.size);
    case SegmentedEnd::cancelled:
        remove_part(m_task.path);
        set_task_state(*m_record, TaskState::cancelled, out.downloaded, part.size);
        return send_final(m_context, m_task.id, out.downloaded, part.size, TaskState::cancelled);
    case SegmentedEnd::start_over:
        remove_part(m_task.path);
        return start_again(m_started_over ? 1 : m_connections);
    case SegmentedEnd::fall_back:
        remove_part(m_task.path);
        return start_again(1);
    }
}

// From the beginning, as a job that finds no file: with one connection, exactly the plain transfer.
void DownloadJob::start_again(size_t connections)
{
    m_started_over = true;
    m_connections = connections;
    m_existing = 0;
    m_total = m_task.total;
    m_digest.reset();
    m_writer.reset();
    m_stop = Stop::none;
    run();
}

} // namespace

void run_download(const DownloadContext& context, const std::shared_ptr<TaskRecord>& record)
{
    DownloadTask inputs;
    {
        std::lock_guard guard(record->lock);
        inputs = record->task;
    }
    auto settings = load_settings();
    apply_speed_limit(settings);
    DownloadJob(context, record, std::move(inputs), download_connections(settings)).run();
}

namespace {

// An exception is a fault of ours; the task still ends, as failed, unless it had ended already.
void fail_unfinished(const DownloadContext& context, TaskRecord& record, const char* what)
{
    uint64_t downloaded = 0;
    uint64_t total = 0;
    {
        std::lock_guard guard(record.lock);
        if (record.task.state != TaskState::running)
            return;
        downloaded = record.task.downloaded;
        total = record.task.total;
    }
    fail_task(context, record, fill(texts::internal_error, what), downloaded, total);
}

} // namespace

void start_job(const DownloadContext& context, std::shared_ptr<TaskRecord> record,
    std::vector<std::shared_ptr<TaskRecord>> stopping)
{
    auto job = [context, record, stopping = std::move(stopping)] {
        for (auto& earlier : stopping)
            wait_until_ended(*earlier);
        try {
            run_download(context, record);
        } catch (const std::exception& e) {
            fail_unfinished(context, *record, e.what());
        }
    };
    try {
        context.spawn(std::move(job));
    } catch (const std::exception& e) {
        fail_unfinished(context, *record, e.what());
    }
}

bool digest_matches(const std::string& computed, const std::string& expected)
{
    std::string wanted = trim(expected);
    return !wanted.empty() && equals_ignoring_ascii_case(wanted, computed);
}

void finish_task(const DownloadContext& context, TaskRecord& record, const std::string& digest,
    const std::optional<std::string>& expected, uint64_t downloaded, uint64_t total)
{
    std::filesystem::path path;
    std::string id;
    {
        std::lock_guard guard(record.lock);
        id = record.task.id;
        path = record.task.path;
    }
    if (expected && !digest_matches(digest, *expected)) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return fail_task(context, record, texts::download_digest_mismatch, downloaded, total);
    }
    set_task_state(record, TaskState::done, downloaded, total);
    send_final(context, id, downloaded, total, TaskState::done);
    prune_installers(context.registry, path,
        context.install_folders ? context.install_folders() : std::vector<std::filesystem::path>{});
}

void fail_task(
    const DownloadContext& context, TaskRecord& record, const std::string& reason, uint64_t downloaded, uint64_t total)
{
    std::string id;
    {
        std::lock_guard guard(record.lock);
        update_task(record.task, TaskState::failed, downloaded, total, reason);
        id = record.task.id;
    }
    record.state_changed.notify_all();
    send_final(context, id, downloaded, total, TaskState::failed);
}

} // namespace velmora
