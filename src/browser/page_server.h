#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "browser/event_streams.h"
#include "commands/command_env.h"
#include "platform/loopback_socket.h"

namespace velmora::browser {

// The loopback HTTP/1.1 server of the page: its files, the bridge script, POST /invoke and the
// event stream at /events. Every connection carries one request (Connection: close) and has a
// thread of its own; a refused request is answered with a plain 4xx and runs nothing.
class PageServer {
public:
    PageServer(platform::LoopbackListener listener, std::string token, CommandEnv& env, EventStreams& streams);

    // Starts accepting on a thread of its own; the server lives until the process ends.
    Result<void> start();

    uint16_t port() const { return m_listener.port(); }

private:
    void accept_loop();
    void serve(platform::LoopbackConnection& connection);

    platform::LoopbackListener m_listener;
    std::string m_token;
    CommandEnv& m_env;
    EventStreams& m_streams;
    std::atomic<int> m_connections{0};
};

} // namespace velmora::browser
