/*
 * Spreads transfers over a few background threads, each driving a libcurl multi handle of its own.
 * run_on_engine chooses a worker and puts the transfer in its inbox; the worker's loop takes it
 * from there, drives it, and calls finished once it has ended. Other threads reach a worker only
 * through its locked inbox and load count and through curl_multi_wakeup. The list of running
 * transfers belongs to the worker's thread, so an abort is just an atomic flag that the loop looks
 * at on each turn.
 */
#include "net/transfer_engine.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

#include "base/result.h"
#include "net/curl_setup.h"
#include "net/receive_budget.h"

namespace velmora::net {

namespace {

constexpr size_t max_workers = 4;
// How long a worker sleeps at most: the progress callbacks (cancel, silence) need a regular beat,
// and a transfer held back by the budget is looked at again every few milliseconds.
constexpr int idle_wait_ms = 200;
constexpr int budget_wait_ms = 5;

} // namespace

class EngineWorker {
public:
    EngineWorker()
    {
        global_curl_init();
        m_multi = curl_multi_init();
        VERIFY(m_multi != nullptr);
        // Started last, because run uses m_multi at once.
        m_thread = std::thread([this] { run(); });
        m_thread.detach();
    }

    void add(std::shared_ptr<EngineTransfer> transfer)
    {
        // Set before the transfer is queued, so an abort from then on can wake the right worker.
        transfer->m_worker.store(this);
        {
            std::lock_guard guard(m_lock);
            m_inbox.push_back(std::move(transfer));
            ++m_load;
        }
        // Without this, a sleeping worker would notice the new transfer only when its poll times
        // out.
        wake();
    }

    void wake() { curl_multi_wakeup(m_multi); }

    size_t load() const
    {
        std::lock_guard guard(m_lock);
        return m_load;
    }

private:
    void run();
    void take_inbox();
    void end(size_t index, CURLcode code, bool aborted);
    void release_waiting();

    CURLM* m_multi = nullptr;
    std::thread m_thread;
    // Guards m_inbox and m_load. It is not held while finished runs, since an end handler may
    // start another transfer and so need this same lock.
    mutable std::mutex m_lock;
    std::vector<std::shared_ptr<EngineTransfer>> m_inbox;
    size_t m_load = 0; // transfers in the inbox and running
    std::vector<std::shared_ptr<EngineTransfer>> m_running; // this thread only
};

void EngineWorker::take_inbox()
{
    std::vector<std::shared_ptr<EngineTransfer>> arrived;
    {
        std::lock_guard guard(m_lock);
        // Swapping keeps the lock short and leaves the libcurl calls below outside it.
        arrived.swap(m_inbox);
    }
    for (auto& transfer : arrived) {
        m_running.push_back(transfer);
        if (curl_multi_add_handle(m_multi, transfer->easy()) != CURLM_OK) {
            m_running.pop_back();
            {
                std::lock_guard guard(m_lock);
                --m_load;
            }
            transfer->finished(CURLE_FAILED_INIT, false);
        }
    }
}

void EngineWorker::end(size_t index, CURLcode code, bool aborted)
{
    // The local pointer keeps the transfer alive once it has left the list. The handle is detached
    // and the load lowered before finished runs, so a transfer started from the end handler sees
    // this worker's true load.
    auto transfer = std::move(m_running[index]);
    m_running.erase(m_running.begin() + ptrdiff_t(index));
    curl_multi_remove_handle(m_multi, transfer->easy());
    {
        std::lock_guard guard(m_lock);
        --m_load;
    }
    transfer->finished(code, aborted);
}

// Lets transfers held back for the budget go on while it has room.
void EngineWorker::release_waiting()
{
    auto& budget = shared_receive_budget();
    for (auto& transfer : m_running) {
        // The room is checked again for each transfer, because the one released before may have
        // used it up.
        if (!transfer->m_waiting_for_budget || !budget.has_room())
            continue;
        // Cleared before the call: if the block is held again inside it, the new mark must
        // survive, or the transfer would stay paused.
        transfer->m_waiting_for_budget = false;
        // The held block is delivered again from inside this call, and may be held once more.
        curl_easy_pause(transfer->easy(), CURLPAUSE_CONT);
    }
}

void EngineWorker::run()
{
    for (;;) {
        take_inbox();
        // Goes backwards because end erases the entry; the indexes still to be visited do not
        // shift.
        for (size_t i = m_running.size(); i-- > 0;) {
            if (m_running[i]->m_abort.load())
                end(i, CURLE_ABORTED_BY_CALLBACK, true);
        }
        release_waiting();
        int still_running = 0;
        curl_multi_perform(m_multi, &still_running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            // The result is passed on by value, since the message is no longer valid once end
            // removes the handle.
            auto found = std::find_if(m_running.begin(), m_running.end(),
                [&](const std::shared_ptr<EngineTransfer>& t) { return t->easy() == message->easy_handle; });
            if (found != m_running.end())
                end(size_t(found - m_running.begin()), message->data.result, false);
        }
        // Held back during this turn too: look again soon.
        bool waiting = std::any_of(m_running.begin(), m_running.end(),
            [](const std::shared_ptr<EngineTransfer>& t) { return t->m_waiting_for_budget; });
        // Sleeps even when no transfer is running, so an idle worker does not spin. New arrivals
        // and aborts cut the sleep short.
        curl_multi_poll(m_multi, nullptr, 0, waiting ? budget_wait_ms : idle_wait_ms, nullptr);
    }
}

void EngineTransfer::abort()
{
    // The flag is set before the wake, so the woken loop finds it. Without a worker yet, the loop
    // sees the flag after it takes the transfer in.
    m_abort.store(true);
    if (auto* worker = m_worker.load())
        worker->wake();
}

void run_on_engine(std::shared_ptr<EngineTransfer> transfer, const EngineTransfer* beside)
{
    // libcurl keeps open connections in the multi handle, so a connection can only be taken over
    // on the same worker, whatever its load.
    if (auto* worker = beside ? beside->m_worker.load() : nullptr) {
        worker->add(std::move(transfer));
        return;
    }
    // Never destroyed: its threads run until the process ends.
    static auto* lock = new std::mutex;
    static auto* workers = new std::vector<EngineWorker*>;
    EngineWorker* chosen = nullptr;
    {
        std::lock_guard guard(*lock);
        size_t least = SIZE_MAX;
        for (auto* worker : *workers) {
            if (size_t load = worker->load(); load < least) {
                least = load;
                chosen = worker;
            }
        }
        // hardware_concurrency may return 0, which becomes 1; 8 cores give 4.
        size_t limit = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, max_workers);
        // A thread is added only when no worker is idle and the limit is not reached. At the
        // limit, loads of 2, 1, 3 and 1 choose the second worker, the first with the least.
        if ((!chosen || least > 0) && workers->size() < limit) {
            chosen = new EngineWorker;
            workers->push_back(chosen);
        }
    }
    chosen->add(std::move(transfer));
}

} // namespace velmora::net
