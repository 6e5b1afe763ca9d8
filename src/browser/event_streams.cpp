#include "browser/event_streams.h"

#include <algorithm>

#include "commands/bridge_protocol.h"

namespace velmora::browser {

namespace {

// Progress events come at most every 200 ms per download; a page this far behind is not reading.
constexpr size_t max_queued_events = 4096;

} // namespace

std::shared_ptr<EventStreams::Stream> EventStreams::open()
{
    auto stream = std::make_shared<Stream>();
    std::lock_guard guard(m_lock);
    m_streams.push_back(stream);
    ++m_opened;
    m_changed.notify_all();
    return stream;
}

void EventStreams::close(const std::shared_ptr<Stream>& stream)
{
    std::lock_guard guard(m_lock);
    std::erase(m_streams, stream);
    m_changed.notify_all();
}

void EventStreams::publish(std::string_view name, const Json& payload)
{
    // One line of data: the compact JSON has no line breaks of its own.
    std::string message = "data: " + dump_compact(encode_bridge_event(name, payload)) + "\n\n";
    std::lock_guard guard(m_lock);
    for (auto& stream : m_streams) {
        std::lock_guard stream_guard(stream->lock);
        if (stream->queue.size() < max_queued_events)
            stream->queue.push_back(message);
        else
            stream->dropped = true;
        stream->wake.notify_one();
    }
}

void EventStreams::browser_ended()
{
    std::lock_guard guard(m_lock);
    if (m_opened > 0) {
        m_browser_gone = true;
        m_changed.notify_all();
    }
}

void EventStreams::wait_until_page_gone(std::chrono::milliseconds grace)
{
    std::unique_lock guard(m_lock);
    for (;;) {
        if (m_browser_gone)
            return;
        if (m_opened > 0 && m_streams.empty()) {
            uint64_t opened = m_opened;
            if (!m_changed.wait_for(guard, grace, [&] { return m_opened != opened || m_browser_gone; }))
                return;
            continue;
        }
        m_changed.wait(guard);
    }
}

} // namespace velmora::browser
