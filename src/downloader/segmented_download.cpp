#include "downloader/segmented_download.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/text_fill.h"
#include "base/texts.h"
#include "downloader/download_registry.h"
#include "downloader/front_hasher.h"
#include "downloader/piece_plan.h"
#include "downloader/progress_pacer.h"
#include "net/transfer.h"
#include "platform/random_access_file.h"

namespace velmora {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto record_interval = std::chrono::milliseconds(500);
constexpr auto control_interval = std::chrono::milliseconds(50);
// Connections that fail one after the other without a byte in between, before the task fails.
constexpr int most_failures = 5;
constexpr auto retry_pause = std::chrono::milliseconds(500);
constexpr auto busy_pause = std::chrono::milliseconds(1000);
// Bytes in the file not yet hashed beyond which, while they still grow, the network is not what holds
// the download back: more connections would only take processor time from the hash, so each such
// look halves them.
constexpr uint64_t hash_backlog = 64u << 20;
constexpr auto backlog_look = std::chrono::milliseconds(250);

class SegmentedDownload;

std::string exception_text(const std::exception_ptr& thrown)
{
    try {
        std::rethrow_exception(thrown);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

// What the head of a piece's answer showed.
enum class Verdict {
    pending,
    fits, // a 206 of the asked bytes of the same file
    other_file, // 200, another range or size, another validator
    whole_file, // 200 of the same file: the server serves no range with an end
    busy, // 429 or 503: too many connections for this server
    refused, // any other status
};

struct PieceConnection final : net::TransferReceiver {
    PieceConnection(SegmentedDownload& download, size_t piece) : download(download), piece(piece) { }

    net::Flow on_head(const net::ResponseHead& head) override;
    net::Flow on_block(std::span<const char> block) override;
    net::Flow on_wait() override;

    SegmentedDownload& download;
    size_t piece;
    uint64_t asked_from = 0;
    uint64_t asked_last = 0;
    bool open_range = false; // asked "bytes=N-", without the piece's end
    std::shared_ptr<net::RunningTransfer> beside; // the transfer whose thread (and connection) it follows
    std::shared_ptr<net::RunningTransfer> running;
    // Under the download's lock:
    Verdict verdict = Verdict::pending;
    long status = 0;
    uint64_t received = 0;
    bool ended = false;
    net::TransferOutcome outcome;
};

class SegmentedDownload {
public:
    SegmentedDownload(const DownloadContext& context, TaskRecord& record, const DownloadTask& task,
        const PartRecord& part, size_t connections, bool resumed, std::unique_ptr<platform::Sha256> digest)
        : m_context(context), m_record(record), m_task(task), m_part(part), m_front_digest(std::move(digest)),
          m_plan(part.size, part.done), m_limit(std::max<size_t>(connections, 1)), m_validated(!resumed)
    {
    }

    SegmentedOutcome run();

    net::Flow check_head(PieceConnection& connection, const net::ResponseHead& head);
    net::Flow receive(PieceConnection& connection, std::span<const char> block);
    void ended(PieceConnection& connection, const net::TransferOutcome& outcome);
    bool cancel_requested() const { return m_task.cancel->load(); }

private:
    void start_connections(std::unique_lock<std::mutex>& guard);
    void reap(Clock::time_point now);
    void settle(PieceConnection& connection, Clock::time_point now);
    uint64_t next_chunk() const;
    void fail(Error reason);
    void stop_all();
    void control(std::unique_lock<std::mutex>& guard);
    void end_after_fault(std::unique_lock<std::mutex>& guard);
    void wrote(size_t piece, uint64_t bytes);
    void save_record();
    SegmentedOutcome outcome();

    const DownloadContext& m_context;
    TaskRecord& m_record;
    const DownloadTask& m_task;
    PartRecord m_part;
    std::optional<platform::RandomAccessFile> m_file;
    // Ends (its threads joined) before the file closes.
    std::optional<FrontHasher> m_hasher;
    std::unique_ptr<platform::Sha256> m_front_digest;

    std::mutex m_write_lock;
    std::mutex m_lock;
    std::condition_variable m_changed;
    PiecePlan m_plan;
    size_t m_limit;
    bool m_validated; // a first answer showed the file the record describes
    bool m_open_ranges = false; // ranges asked for without an end
    std::vector<std::unique_ptr<PieceConnection>> m_connections;
    // Transfers that ended well: the next request takes over each one's thread, and with it its
    // kept-alive connection.
    std::vector<std::shared_ptr<net::RunningTransfer>> m_successors;
    double m_rate = 0; // all connections together, bytes per second, as the last event measured it
    std::optional<SegmentedEnd> m_stopping;
    Error m_reason;
    int m_failures = 0;
    Clock::time_point m_retry_at{};
    ProgressPacer m_pacer;
    uint64_t m_written_at_record = 0;
    Clock::time_point m_last_record = Clock::now();
    Clock::time_point m_last_backlog_look = Clock::now();
    uint64_t m_last_backlog = 0;
};

net::Flow PieceConnection::on_head(const net::ResponseHead& head) { return download.check_head(*this, head); }

net::Flow PieceConnection::on_block(std::span<const char> block) { return download.receive(*this, block); }

net::Flow PieceConnection::on_wait() { return download.cancel_requested() ? net::Flow::stop : net::Flow::proceed; }

net::Flow SegmentedDownload::check_head(PieceConnection& c, const net::ResponseHead& head)
{
    std::lock_guard guard(m_lock);
    c.status = head.status;
    if (head.status == 429 || head.status == 503)
        c.verdict = Verdict::busy;
    else if (head.status == 200)
        c.verdict = m_validated && head.content_length == m_part.size && head.etag == m_part.etag
                && head.last_modified == m_part.last_modified
            ? Verdict::whole_file
            : Verdict::other_file;
    else if (head.status != 206)
        c.verdict = Verdict::refused;
    else if (head.range_start != c.asked_from || head.range_size != m_part.size)
        c.verdict = Verdict::other_file;
    // Either validator, once known, must stay: bytes of two versions are never put together.
    else if (head.etag != m_part.etag || head.last_modified != m_part.last_modified)
        c.verdict = Verdict::other_file;
    else
        c.verdict = Verdict::fits;
    if (c.verdict != Verdict::fits) {
        m_changed.notify_all();
        return net::Flow::stop;
    }
    if (!m_validated) {
        m_validated = true;
        m_changed.notify_all();
    }
    return net::Flow::proceed;
}

net::Flow SegmentedDownload::receive(PieceConnection& c, std::span<const char> block)
{
    uint64_t at = 0;
    uint64_t n = 0;
    {
        std::lock_guard guard(m_lock);
        if (m_stopping)
            return net::Flow::stop;
        at = m_plan.piece(c.piece).claimed;
        n = m_plan.claim(c.piece, block.size());
        c.received += n;
    }
    if (n > 0) {
        // One write at a time: writes to one file queue on its inode lock in the kernel anyway,
        // spinning there, while a thread that waits here costs nothing. Written from the receive
        // buffer itself, the bytes are copied once, into the page cache.
        std::unique_lock writing(m_write_lock);
        auto written = m_file->write_at(at, block.first(size_t(n)));
        writing.unlock();
        if (!written) {
            std::lock_guard guard(m_lock);
            fail(prefixed(texts::write_file_failed, written.error()));
            return net::Flow::stop;
        }
        wrote(c.piece, n);
    }
    auto now = Clock::now();

    std::optional<DownloadProgress> event;
    {
        std::lock_guard guard(m_lock);
        if (m_pacer.due(now)) {
            uint64_t downloaded = m_plan.written();
            event = DownloadProgress{
                m_task.id, downloaded, m_part.size, m_pacer.take(downloaded, now), TaskState::running};
            m_rate = event->speed;
        }
    }
    if (event) {
        set_task_state(m_record, TaskState::running, event->downloaded, event->total);
        emit_progress(m_context.emit, *event);
    }
    // Past the piece's end: another connection took the rest over, or the server sends more.
    return n < block.size() ? net::Flow::stop : net::Flow::proceed;
}

void SegmentedDownload::ended(PieceConnection& c, const net::TransferOutcome& outcome)
{
    std::lock_guard guard(m_lock);
    c.outcome = outcome;
    c.ended = true;
    m_changed.notify_all();
}

void SegmentedDownload::wrote(size_t piece, uint64_t bytes)
{
    std::lock_guard guard(m_lock);
    uint64_t front = m_plan.contiguous();
    m_plan.wrote(piece, bytes);
    if (m_plan.contiguous() != front)
        m_hasher->advance(m_plan.contiguous());
    if (m_plan.complete())
        m_changed.notify_all();
}

void SegmentedDownload::fail(Error reason)
{
    if (m_stopping)
        return;
    m_stopping = SegmentedEnd::failed;
    m_reason = std::move(reason);
    m_changed.notify_all();
}

// What an ended connection means for the download; its piece is free again.
void SegmentedDownload::settle(PieceConnection& c, Clock::time_point now)
{
    m_plan.release(c.piece);
    if (c.received > 0)
        m_failures = 0;
    // A fault of ours in the connection's handler: the download ends failed, its part file kept.
    if (c.outcome.thrown)
        fail(Error{fill(texts::internal_error, exception_text(c.outcome.thrown)), error_of_kind(ErrorKind::internal)});
    if (m_stopping)
        return;
    Error reason;
    switch (c.verdict) {
    case Verdict::other_file:
        // Before the file was confirmed the record is what is out of date; later the server changed
        // its answers mid-way, and only one plain connection can still be trusted.
        m_stopping = m_validated ? SegmentedEnd::fall_back : SegmentedEnd::start_over;
        return;
    case Verdict::whole_file:
        // Some servers serve "bytes=N-" but not "bytes=N-M": one connection then asks for the rest
        // of each gap and stops at its end. The bytes in hand are of the same file and stay.
        if (!c.open_range) {
            m_open_ranges = true;
            m_limit = 1;
            return;
        }
        m_stopping = SegmentedEnd::fall_back;
        return;
    case Verdict::busy:
        // The server wants fewer connections: one less from now on.
        m_limit = std::max<size_t>(1, std::min(m_limit, m_plan.active_count() + 1) - 1);
        m_retry_at = now + busy_pause;
        if (m_limit > 1 || m_plan.active_count() > 0)
            return;
        reason = Error{fill(texts::download_http_status, std::to_string(c.status)), http_error(c.status)};
        break;
    case Verdict::refused:
        reason = Error{fill(texts::download_http_status, std::to_string(c.status)), http_error(c.status)};
        break;
    case Verdict::pending:
    case Verdict::fits:
        switch (c.outcome.end) {
        case net::TransferEnd::stopped:
            return;
        case net::TransferEnd::complete:
            // A whole answer that left part of its piece unsent is retried, unless it sent nothing.
            if (c.received > 0 || m_plan.piece(c.piece).claimed == m_plan.piece(c.piece).end) {
                m_successors.push_back(c.running);
                return;
            }
            reason = Error{texts::download_interrupted + std::string("the server ended the range early"),
                error_of_kind(ErrorKind::server)};
            break;
        case net::TransferEnd::request_failed:
            reason = Error{texts::download_request_failed + c.outcome.error, c.outcome.cause};
            break;
        case net::TransferEnd::body_failed:
            reason = Error{texts::download_interrupted + c.outcome.error, c.outcome.cause};
            break;
        }
        break;
    }
    // A connection that broke off: its piece is fetched again from where it stopped, after a pause
    // that grows while nothing gets through.
    ++m_failures;
    m_retry_at = now + retry_pause * m_failures;
    if (m_failures >= most_failures)
        fail(std::move(reason));
}

// Each request asks for one short piece, of least_piece bytes, on a connection kept alive from one
// to the next: servers that limit each request (not each connection) let its first bytes through
// in a burst, which many short requests earn again and again; the hash follows the file's front
// closely; and a piece is never so long that its tail needs taking over (a connection's request
// then never overlaps another's).
uint64_t SegmentedDownload::next_chunk() const
{
    // Open ranges cannot be bounded: one request then asks for all of a gap and stops at its end.
    if (m_open_ranges)
        return m_plan.size();
    return least_piece;
}

void SegmentedDownload::reap(Clock::time_point now)
{
    for (size_t i = m_connections.size(); i-- > 0;) {
        if (!m_connections[i]->ended)
            continue;
        settle(*m_connections[i], now);
        m_connections.erase(m_connections.begin() + ptrdiff_t(i));
    }
}

void SegmentedDownload::start_connections(std::unique_lock<std::mutex>& guard)
{
    std::vector<PieceConnection*> fresh;
    // Until an answer has shown that the record still describes the server's file, one connection.
    size_t limit = m_validated ? m_limit : 1;
    while (!m_stopping && m_connections.size() < limit && Clock::now() >= m_retry_at) {
        // A piece being fetched is never split: its request asks for all of it.
        auto piece = m_plan.take(least_piece, next_chunk(), false);
        if (!piece)
            break;
        auto c = std::make_unique<PieceConnection>(*this, *piece);
        c->asked_from = m_plan.piece(*piece).claimed;
        c->asked_last = m_plan.piece(*piece).end - 1;
        c->open_range = m_open_ranges;
        if (!m_successors.empty()) {
            c->beside = std::move(m_successors.back());
            m_successors.pop_back();
        }
        fresh.push_back(c.get());
        m_connections.push_back(std::move(c));
    }
    if (fresh.empty())
        return;
    // A transfer that cannot start ends at once, through its handler, which takes the lock.
    guard.unlock();
    for (auto* c : fresh) {
        net::TransferRequest request;
        request.url = m_task.url;
        request.range_from = c->asked_from;
        request.ranged = true;
        if (!c->open_range)
            request.range_last = c->asked_last;
        request.own_connection = true;
        request.beside = std::move(c->beside);
        c->running
            = net::start_transfer(request, *c, [this, c](const net::TransferOutcome& outcome) { ended(*c, outcome); });
    }
    guard.lock();
}

void SegmentedDownload::stop_all()
{
    for (auto& c : m_connections) {
        if (!c->ended && c->running)
            c->running->stop();
    }
}

void SegmentedDownload::save_record()
{
    {
        std::lock_guard guard(m_lock);
        if (m_plan.written() == m_written_at_record)
            return;
        m_part.done = m_plan.done_ranges();
        m_written_at_record = m_plan.written();
    }
    m_last_record = Clock::now();
    // A record that cannot be written costs only the resume after a crash; the download goes on.
    (void)save_part_record(m_task.path, m_part);
}

SegmentedOutcome SegmentedDownload::outcome()
{
    SegmentedOutcome out;
    out.end = *m_stopping;
    out.reason = m_reason;
    out.downloaded = m_plan.written();
    return out;
}

// Starts connections, settles those that ended, keeps the record, until the download is whole or stops.
void SegmentedDownload::control(std::unique_lock<std::mutex>& guard)
{
    for (;;) {
        auto now = Clock::now();
        if (!m_stopping && cancel_requested())
            m_stopping = SegmentedEnd::cancelled;
        reap(now);
        if (m_stopping) {
            stop_all();
            if (m_connections.empty())
                break;
        } else if (m_plan.complete() && m_connections.empty()) {
            break;
        } else {
            start_connections(guard);
        }
        if (now - m_last_backlog_look >= backlog_look) {
            m_last_backlog_look = now;
            uint64_t written = m_plan.written();
            guard.unlock();
            uint64_t hashed = m_hasher->hashed();
            guard.lock();
            uint64_t backlog = written - std::min(written, hashed);
            if (backlog > hash_backlog && backlog > m_last_backlog + hash_backlog / 4 && m_limit > 1)
                m_limit = std::max<size_t>(1, std::min(m_limit, m_connections.size()) / 2);
            m_last_backlog = backlog;
        }
        if (Clock::now() - m_last_record >= record_interval) {
            guard.unlock();
            save_record();
            guard.lock();
        }
        m_changed.wait_for(guard, control_interval);
    }
}

// The connections still point at this download: whatever went wrong here, they end before it goes.
void SegmentedDownload::end_after_fault(std::unique_lock<std::mutex>& guard)
{
    if (!guard.owns_lock())
        guard.lock();
    if (!m_stopping)
        m_stopping = SegmentedEnd::failed;
    stop_all();
    m_changed.wait(guard, [&] {
        return std::all_of(m_connections.begin(), m_connections.end(), [](auto& c) { return c->ended || !c->running; });
    });
    guard.unlock();
    m_hasher.reset();
    m_file.reset();
}

SegmentedOutcome SegmentedDownload::run()
{
    auto part_path = part_file_path(m_task.path);
    bool resumed = !m_validated;
    // A part file exists already when resumed, or when one connection began it.
    bool begun = resumed || !m_part.done.empty();
    auto file = platform::RandomAccessFile::open(
        part_path, begun ? platform::RandomAccessFile::Mode::existing : platform::RandomAccessFile::Mode::create);
    if (file && resumed) {
        // A part file of another length is not the one the record describes.
        auto length = file->size();
        if (!length || *length != m_part.size)
            return {SegmentedEnd::start_over, {}, {}, 0};
    }
    if (!file)
        return resumed
            ? SegmentedOutcome{SegmentedEnd::start_over, {}, {}, 0}
            : SegmentedOutcome{SegmentedEnd::failed, {}, prefixed(texts::download_create_failed, file.error()), 0};
    if (!resumed) {
        if (auto sized = file->resize(m_part.size); !sized)
            return {SegmentedEnd::failed, {}, prefixed(texts::download_create_failed, sized.error()), 0};
        // The record exists from the first byte on, so a crash at any moment leaves the two together.
        (void)save_part_record(m_task.path, m_part);
    }
    m_file.emplace(std::move(*file));
    uint64_t hashed = m_front_digest && !m_part.done.empty() && m_part.done[0].begin == 0 ? m_part.done[0].end : 0;
    m_hasher.emplace(*m_file, hashed > 0 ? std::move(m_front_digest) : nullptr, hashed);
    m_hasher->advance(m_plan.contiguous());
    m_written_at_record = m_plan.written();
    m_pacer.restart(m_plan.written());

    std::unique_lock guard(m_lock);
    try {
        control(guard);
    } catch (...) {
        end_after_fault(guard);
        throw;
    }
    guard.unlock();

    SegmentedOutcome out;
    if (m_stopping) {
        if (*m_stopping == SegmentedEnd::failed || *m_stopping == SegmentedEnd::cancelled)
            save_record();
        out = outcome();
    } else if (auto digest = m_hasher->finish(m_part.size); !digest) {
        out = {SegmentedEnd::failed, {},
            Error{texts::download_read_failed + digest.error().text, error_of_kind(ErrorKind::file)}, m_plan.written()};
    } else {
        out = {SegmentedEnd::finished, *digest, {}, m_plan.written()};
    }
    m_hasher.reset();
    m_file.reset();
    return out;
}

} // namespace

SegmentedOutcome run_segmented(const DownloadContext& context, TaskRecord& record, const DownloadTask& task,
    const PartRecord& part, size_t connections, bool resumed, std::unique_ptr<platform::Sha256> digest)
{
    return SegmentedDownload(context, record, task, part, connections, resumed, std::move(digest)).run();
}

} // namespace velmora
