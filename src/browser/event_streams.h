#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.h"

namespace velmora::browser {

// The pages' event streams, and from them whether the page is still there.
class EventStreams {
public:
    // One open stream: the events not yet written to it.
    struct Stream {
        std::mutex lock;
        std::condition_variable wake;
        std::deque<std::string> queue;
        bool dropped = false; // it fell too far behind: the page reconnects and reads on from there
    };

    std::shared_ptr<Stream> open();
    void close(const std::shared_ptr<Stream>& stream);

    // Queues one event, as a Server-Sent Events message of `{event, payload}`, on every open stream.
    // Callable from any thread.
    void publish(std::string_view name, const Json& payload);

    // The browser this program started has ended.
    void browser_ended();

    // Returns once the page is gone: the last stream closed and none opened within `grace` (a reload
    // opens the next one), or the browser it started ended after a page had connected. A browser
    // that ends before any page connected handed the page to an instance already running, which
    // gives no such signal.
    void wait_until_page_gone(std::chrono::milliseconds grace);

private:
    std::mutex m_lock; // taken before a stream's own lock
    std::condition_variable m_changed;
    std::vector<std::shared_ptr<Stream>> m_streams;
    uint64_t m_opened = 0;
    bool m_browser_gone = false;
};

} // namespace velmora::browser
