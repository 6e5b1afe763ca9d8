#pragma once

// Shared by the transfer code of src/net only.

#include <atomic>
#include <memory>

#include <curl/curl.h>

namespace velmora::net {

class EngineWorker;

// An easy handle with its options and callbacks set, for the engine to drive.
class EngineTransfer {
public:
    virtual ~EngineTransfer() = default;

    virtual CURL* easy() const = 0;
    // The last call, from the engine's thread, once the handle has left the engine. `aborted`:
    // ended by abort() rather than by libcurl.
    virtual void finished(CURLcode code, bool aborted) = 0;

    // From any thread: the engine drops the transfer soon, and finished() follows.
    void abort();

protected:
    // From the transfer's own callbacks, as its write callback answers CURL_WRITEFUNC_PAUSE for
    // want of receive budget: the engine lets it go on once the budget has room again.
    void wait_for_budget() { m_waiting_for_budget = true; }
    bool waiting_for_budget() const { return m_waiting_for_budget; }

private:
    friend class EngineWorker;
    friend void run_on_engine(std::shared_ptr<EngineTransfer>, const EngineTransfer*);
    std::atomic<bool> m_abort{false};
    std::atomic<EngineWorker*> m_worker{nullptr};
    bool m_waiting_for_budget = false; // the engine's thread only
};

// Runs the transfer on one of at most four threads, each driving its transfers through one libcurl
// multi handle: many connections on few threads, and TLS work spread over a few cores. The threads
// start with the first transfer, not with the program. Beside an earlier transfer, it runs on that
// one's thread: its multi handle keeps the connections it has used, for the next request to reuse.
void run_on_engine(std::shared_ptr<EngineTransfer> transfer, const EngineTransfer* beside = nullptr);

} // namespace velmora::net
