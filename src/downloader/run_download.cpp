#include "downloader/run_download.h"

#include <chrono>

#include "base/ascii_case.h"
#include "base/error_cause.h"
#include "base/text_fill.h"
#include "base/texts.h"
#include "base/utf8.h"
#include "downloader/block_writer.h"
#include "downloader/download_registry.h"
#include "downloader/download_settings.h"
#include "downloader/part_record.h"
#include "downloader/progress_pacer.h"
#include "downloader/prune_installers.h"
#include "downloader/segmented_download.h"
#include "net/transfer.h"

namespace velmora {

namespace {

using Clock = std::chrono::steady_clock;
// How long one connection runs before its speed decides whether more join it, and the speed from
// which it goes on alone.
constexpr auto watch_time = std::chrono::milliseconds(100);
constexpr double fast_connection = 100e6;

void send_final(const DownloadContext& context, const std::string& id, uint64_t downloaded, uint64_t total,
    TaskState state, const Error& failure = {}, bool verified = false)
{
    DownloadProgress event{id, downloaded, total, 0, state};
    event.failure = failure.cause;
    event.verified = verified;
    emit_progress(context.emit, event);
}

// A validator fit for If-Range: a strong ETag, or else the date (a weak ETag is not allowed there).
std::string range_validator(const PartRecord& record)
{
    if (!record.etag.empty() && !record.etag.starts_with("W/"))
        return record.etag;
    return record.last_modified;
}

// Either validator, once known on both sides, must be the same: otherwise the server's file is
// another version than the bytes in hand.
bool same_version(const PartRecord& record, const net::ResponseHead& head)
{
    auto differs = [](const std::string& kept, const std::string& sent) {
        return !kept.empty() && !sent.empty() && kept != sent;
    };
    return !differs(record.etag, head.etag) && !differs(record.last_modified, head.last_modified);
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
    void fail(Error reason, uint64_t downloaded, uint64_t total)
    {
        // A record stays only beside bytes of this download.
        if (!m_writer && m_existing == 0 && !m_answer.url.empty())
            std::filesystem::remove(part_record_path(m_task.path), m_ignored);
        else
            keep_record(total);
        fail_task(m_context, *m_record, std::move(reason), downloaded, total);
    }
    void finish(const std::string& digest, uint64_t downloaded);
    void finish_cancelled();
    void maybe_send_running();
    bool pieces_due();
    void keep_record(uint64_t size);
    std::optional<PartRecord> segment_offer(const net::ResponseHead& head) const;
    void run_segments(const PartRecord& part, bool resumed, std::unique_ptr<platform::Sha256> digest = nullptr);
    void continue_in_pieces();
    void start_again(size_t connections);

    const DownloadContext& m_context;
    std::shared_ptr<TaskRecord> m_record;
    DownloadTask m_task; // the inputs, copied when the job started

    uint64_t m_existing = 0;
    uint64_t m_total = 0;
    // The target file's record when the file belongs to this download; what it says of the file
    // once the answer is in.
    std::optional<PartRecord> m_file_record;
    PartRecord m_answer;
    // The digest of the bytes in hand, taken on the job's thread before the request.
    std::unique_ptr<platform::Sha256> m_prefix_digest;
    std::unique_ptr<platform::Sha256> m_digest;
    std::unique_ptr<BlockWriter> m_writer;

    // At most this many connections; 1 is the plain transfer into the target file.
    size_t m_connections = 1;
    bool m_started_over = false;
    PartRecord m_offer; // the file as the first answer showed it, for Stop::segments
    bool m_watching = false; // while the one connection's speed decides whether more join it
    Clock::time_point m_head_at;

    // Why the receiver stopped the transfer.
    enum class Stop {
        none,
        cancelled,
        write_failed,
        refused,
        segments,
        complete_already, // a 416 for a file the record says is whole
        other_version, // the bytes in hand are of another version than the server's
    } m_stop
        = Stop::none;
    Error m_refusal; // the reason of a refused head (status, file)
    uint64_t m_refusal_downloaded = 0;

    ProgressPacer m_pacer;
    std::error_code m_ignored;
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
    if (has_part) {
        remove_part(m_task.path);
        part.reset();
    }
    // Without a part file the record describes the target file: only the download it belongs to
    // continues it.
    if (part && part->url == m_task.url)
        m_file_record = std::move(part);

    std::error_code size_error;
    auto size = std::filesystem::file_size(m_task.path, size_error);
    uint64_t length = size_error ? 0 : size;

    // The file is already as long as the catalog says: verify it without a request. A file of no
    // known download is taken only when a digest can prove it.
    if (length > 0 && m_task.total > 0 && length >= m_task.total && (m_file_record || m_task.sha256)) {
        platform::Sha256 digest;
        if (auto read = hash_file(m_task.path, digest, m_task.cancel.get()); !read) {
            if (read.error().kind() == ErrorKind::cancelled)
                return finish_cancelled();
            return fail(prefixed(texts::download_read_failed, std::move(read.error())), length, m_task.total);
        }
        m_existing = length;
        return finish(digest.finish(), length);
    }

    // A record that says the file is shorter than it is does not describe it.
    if (m_file_record && m_file_record->size > 0 && length > m_file_record->size)
        m_file_record.reset();
    m_existing = m_file_record ? length : 0;

    // The bytes in hand are hashed here, never on the transfer's thread, which drives other
    // transfers too; if the server answers with the whole file, this digest is dropped.
    if (m_existing > 0) {
        m_prefix_digest = std::make_unique<platform::Sha256>();
        if (auto read = hash_file(m_task.path, *m_prefix_digest, m_task.cancel.get()); !read) {
            if (read.error().kind() == ErrorKind::cancelled)
                return finish_cancelled();
            // Without the old bytes the digest covers only what arrives now (and will not match).
            m_prefix_digest = std::make_unique<platform::Sha256>();
        }
    }

    // The record exists before the first byte is written, so a crash leaves the two together.
    m_answer = PartRecord{m_task.url, m_file_record ? m_file_record->size : m_task.total,
        m_file_record ? m_file_record->etag : std::string(),
        m_file_record ? m_file_record->last_modified : std::string(), {}};
    (void)save_part_record(m_task.path, m_answer);

    net::TransferRequest request;
    request.url = m_task.url;
    request.range_from = m_existing;
    if (m_file_record)
        request.if_range = range_validator(*m_file_record);
    auto outcome = net::transfer(request, *this);

    switch (outcome.end) {
    case net::TransferEnd::request_failed:
        return fail(Error{texts::download_request_failed + outcome.error, outcome.cause}, m_existing, m_task.total);
    case net::TransferEnd::stopped:
        switch (m_stop) {
        case Stop::refused:
            return fail(m_refusal, m_refusal_downloaded, m_total);
        case Stop::cancelled:
            return finish_cancelled();
        case Stop::segments:
            return continue_in_pieces();
        case Stop::complete_already:
            m_total = m_existing;
            return finish(m_prefix_digest->finish(), m_existing);
        case Stop::other_version:
            // Started over as a job that finds no file of its own.
            std::filesystem::remove(part_record_path(m_task.path), m_ignored);
            return start_again(1);
        case Stop::write_failed:
        case Stop::none: {
            VERIFY(m_writer != nullptr);
            auto finished = m_writer->finish();
            Error detail = finished ? Error{"short write", error_of_kind(ErrorKind::file)} : finished.error();
            return fail(prefixed(texts::write_file_failed, std::move(detail)), m_writer->written(), m_total);
        }
        }
        break;
    case net::TransferEnd::body_failed: {
        if (cancel_requested())
            return finish_cancelled();
        // Keep every byte received so far: the next task for this file resumes after them.
        auto finished = m_writer->finish();
        if (!finished)
            return fail(prefixed(texts::write_file_failed, finished.error()), m_writer->written(), m_total);
        return fail(Error{texts::download_interrupted + outcome.error, outcome.cause}, m_writer->written(), m_total);
    }
    case net::TransferEnd::complete: {
        auto finished = m_writer->finish();
        if (!finished)
            return fail(prefixed(texts::write_file_failed, finished.error()), m_writer->written(), m_total);
        return finish(m_digest->finish(), m_writer->written());
    }
    }
}

net::Flow DownloadJob::on_head(const net::ResponseHead& head)
{
    auto refuse = [&](Error reason, uint64_t downloaded) {
        m_stop = Stop::refused;
        m_refusal = std::move(reason);
        m_refusal_downloaded = downloaded;
        return net::Flow::stop;
    };
    auto status_error = [&] {
        return Error{fill(texts::download_http_status, std::to_string(head.status)), http_error(head.status)};
    };
    // Asked for the bytes after a file the record says is whole, and the server has no more: it is
    // the finished file, checked by its digest when one is known.
    if (head.status == 416 && m_file_record && m_existing > 0 && m_file_record->size == m_existing
        && head.unsatisfied_size.value_or(m_existing) == m_existing && same_version(*m_file_record, head)) {
        m_stop = Stop::complete_already;
        return net::Flow::stop;
    }
    bool resumed = false;
    if (head.status == 206)
        resumed = m_existing > 0;
    else if (head.status != 200)
        return refuse(status_error(), m_existing);
    // A partial answer continues this file only when it says it starts where the file ends; one
    // that says nothing, or starts elsewhere, would be stitched on at the wrong place.
    if (head.status == 206 && head.range_start != m_existing)
        return refuse(status_error(), m_existing);
    if (resumed && m_file_record
        && (!same_version(*m_file_record, head)
            || (m_file_record->size > 0 && head.range_size && *head.range_size != m_file_record->size))) {
        m_stop = Stop::other_version;
        return net::Flow::stop;
    }

    if (auto offer = segment_offer(head)) {
        m_offer = std::move(*offer);
        m_watching = true;
    }

    if (head.content_length)
        m_total = *head.content_length + (resumed ? m_existing : 0);
    m_answer.size = m_total;
    m_answer.etag = head.etag;
    m_answer.last_modified = head.last_modified;

    auto file = TargetFile::open(m_task.path, resumed ? TargetFile::Mode::append : TargetFile::Mode::truncate);
    if (!file && resumed)
        return refuse(prefixed(texts::download_open_failed, std::move(file.error())), m_existing);
    if (!file)
        return refuse(prefixed(texts::download_create_failed, std::move(file.error())), 0);

    uint64_t downloaded = 0;
    if (resumed && m_prefix_digest) {
        downloaded = m_existing;
        m_digest = std::move(m_prefix_digest);
    } else {
        m_digest = std::make_unique<platform::Sha256>();
    }
    m_prefix_digest.reset();
    m_writer = std::make_unique<BlockWriter>(std::move(*file), *m_digest, downloaded);
    m_head_at = Clock::now();
    m_pacer.restart(downloaded);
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
    if (pieces_due()) {
        m_stop = Stop::segments;
        return net::Flow::stop;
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
    if (pieces_due()) {
        m_stop = Stop::segments;
        return net::Flow::stop;
    }
    return net::Flow::proceed;
}

// A connection this fast gains nothing from others (the in-order hash is the limit then); a slower
// one is likely held back per connection or per request, and more of them join it. Looked at in
// the server's silences too: one that limits each request sends a burst and then waits, and a cut
// there throws nothing away that is on its way.
bool DownloadJob::pieces_due()
{
    if (!m_watching || !m_writer || Clock::now() - m_head_at < watch_time)
        return false;
    m_watching = false;
    double seconds = std::chrono::duration<double>(Clock::now() - m_head_at).count();
    return double(m_writer->accepted()) / seconds < fast_connection;
}

void DownloadJob::maybe_send_running()
{
    if (!m_pacer.due())
        return;
    // Bytes still in the writer's ring count: they are written within milliseconds.
    m_writer->hand_over_partial();
    uint64_t downloaded = m_writer->accepted();
    double speed = m_pacer.take(downloaded);
    set_task_state(*m_record, TaskState::running, downloaded, m_total);
    emit_progress(m_context.emit, DownloadProgress{m_task.id, downloaded, m_total, speed, TaskState::running});
}

// The record stays beside a file a later task may continue or find whole.
void DownloadJob::keep_record(uint64_t size)
{
    if (m_answer.url.empty())
        return;
    if (size != 0)
        m_answer.size = size;
    (void)save_part_record(m_task.path, m_answer);
}

void DownloadJob::finish(const std::string& digest, uint64_t downloaded)
{
    uint64_t total = m_total != 0 ? m_total : m_task.total;
    if (m_answer.url.empty())
        m_answer = m_file_record.value_or(PartRecord{m_task.url, 0, {}, {}, {}});
    keep_record(downloaded);
    finish_task(m_context, *m_record, digest, m_task.sha256, downloaded, total);
}

void DownloadJob::finish_cancelled()
{
    uint64_t downloaded = m_existing;
    bool keep = m_task.keep_file->load();
    if (m_writer) {
        // A pause keeps every byte received; a cancel drops what is not written yet.
        if (keep)
            (void)m_writer->finish();
        else
            m_writer->abandon();
        downloaded = m_writer->written();
    }
    if (keep) {
        keep_record(m_total);
    } else {
        std::error_code ignored;
        std::filesystem::remove(m_task.path, ignored);
        std::filesystem::remove(part_record_path(m_task.path), ignored);
    }
    end_cancelled(m_context, *m_record, downloaded, m_total);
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
        return fail(prefixed(texts::write_file_failed, finished.error()), have, m_offer.size);
    std::error_code renamed;
    std::filesystem::rename(m_task.path, part_file_path(m_task.path), renamed);
    if (renamed)
        return fail(Error{texts::write_file_failed + renamed.message(), file_error_cause(renamed)}, have, m_offer.size);
    PartRecord part = m_offer;
    if (have > 0)
        part.done = {{0, have}};
    run_segments(part, false, std::move(m_digest));
}

void DownloadJob::run_segments(const PartRecord& part, bool resumed, std::unique_ptr<platform::Sha256> digest)
{
    // The segmented download keeps its own record beside the part file.
    m_answer = PartRecord{};
    size_t connections = std::min<size_t>(m_connections, std::max<uint64_t>(1, part.size / least_piece));
    auto out = run_segmented(m_context, *m_record, m_task, part, connections, resumed, std::move(digest));
    switch (out.end) {
    case SegmentedEnd::finished: {
        if (m_task.sha256 && !digest_matches(out.digest, *m_task.sha256)) {
            remove_part(m_task.path);
            return fail(
                Error{texts::download_digest_mismatch, error_of_kind(ErrorKind::digest)}, out.downloaded, part.size);
        }
        // The target appears whole and verified, or not at all; its record stays beside it.
        std::error_code renamed;
        std::filesystem::rename(part_file_path(m_task.path), m_task.path, renamed);
        if (renamed)
            return fail(Error{texts::write_file_failed + renamed.message(), file_error_cause(renamed)}, out.downloaded,
                part.size);
        m_answer = part;
        m_answer.done.clear();
        m_total = part.size;
        return finish(out.digest, out.downloaded);
    }
    case SegmentedEnd::failed:
        return fail(out.reason, out.downloaded, part.size);
    case SegmentedEnd::cancelled:
        if (!m_task.keep_file->load())
            remove_part(m_task.path);
        return end_cancelled(m_context, *m_record, out.downloaded, part.size);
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
    m_file_record.reset();
    m_answer = PartRecord{};
    m_prefix_digest.reset();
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
    fail_task(context, record, Error{fill(texts::internal_error, what), error_of_kind(ErrorKind::internal)}, downloaded,
        total);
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
        std::filesystem::remove(part_record_path(path), ignored);
        return fail_task(context, record, Error{texts::download_digest_mismatch, error_of_kind(ErrorKind::digest)},
            downloaded, total);
    }
    {
        std::lock_guard guard(record.lock);
        update_task(record.task, TaskState::done, downloaded, total);
        record.task.verified = expected.has_value();
    }
    record.state_changed.notify_all();
    send_final(context, id, downloaded, total, TaskState::done, {}, expected.has_value());
    prune_installers(context.registry, path,
        context.install_folders ? context.install_folders() : std::vector<std::filesystem::path>{});
}

void fail_task(const DownloadContext& context, TaskRecord& record, Error reason, uint64_t downloaded, uint64_t total)
{
    std::string id;
    Error sent = reason;
    {
        std::lock_guard guard(record.lock);
        update_task(record.task, TaskState::failed, downloaded, total, std::move(reason));
        id = record.task.id;
    }
    record.state_changed.notify_all();
    send_final(context, id, downloaded, total, TaskState::failed, sent);
}

void end_cancelled(const DownloadContext& context, TaskRecord& record, uint64_t downloaded, uint64_t total)
{
    std::string id;
    {
        std::lock_guard guard(record.lock);
        update_task(record.task, TaskState::cancelled, downloaded, total);
        id = record.task.id;
    }
    record.state_changed.notify_all();
    send_final(context, id, downloaded, total, TaskState::cancelled);
}

} // namespace velmora
