#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace velmora::test {

// A real `velmora bridge` of this build, spoken to line by line through pipes, with the test's
// environment at the moment it starts (Linux; on Windows it starts nothing).
class BridgeProcess {
public:
    BridgeProcess();
    ~BridgeProcess();
    BridgeProcess(const BridgeProcess&) = delete;
    BridgeProcess& operator=(const BridgeProcess&) = delete;

    void send(const std::string& line);
    // The next output line without its line break; nullopt at end of output or after `limit`.
    std::optional<std::string> read_line(std::chrono::seconds limit = std::chrono::seconds(20));
    // Ends the input, as a closed window does.
    void close_input();
    // The exit code once the process has ended; -1 when it was killed by a signal, or did not end
    // within `limit` (it is killed then).
    int wait(std::chrono::seconds limit = std::chrono::seconds(20));

private:
    long m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_buffer;
    bool m_ended = false;
    int m_exit_code = -1;
};

} // namespace velmora::test
