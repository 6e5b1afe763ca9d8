#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora::test {

struct ChildResult {
    int exit_code = -1; // -1 when the program could not run or was killed
    std::string out;
    std::string err;
};

// Runs a program (searched on PATH when it has no slash) with `argv`, feeding `input` on its
// standard input, and waits for it. The environment is the test's own at the moment of the call.
ChildResult run_program(const std::vector<std::string>& argv, const std::string& input = "");

// True when this process may mount a tmpfs in a mount namespace of its own: root, and unshare
// works. Never on Windows.
bool can_mount_private_tmpfs();

// Runs the velmora binary of this build with `args`.
ChildResult run_velmora(const std::vector<std::string>& args, const std::string& input = "");

// The velmora binary of this build, left running (its output thrown away) until a test ends it
// the hard way, as a crash or a power cut would.
class RunningVelmora {
public:
    explicit RunningVelmora(const std::vector<std::string>& args);
    ~RunningVelmora() { kill_hard(); }
    RunningVelmora(const RunningVelmora&) = delete;
    RunningVelmora& operator=(const RunningVelmora&) = delete;

    bool started() const { return m_process != 0; }
    // SIGKILL (TerminateProcess on Windows), and waits until it is gone.
    void kill_hard();
    // Whether it ended by itself within `limit`.
    bool ended_within(std::chrono::seconds limit);

private:
    std::intptr_t m_process = 0; // the process id on Linux, the process handle on Windows
};

} // namespace velmora::test
