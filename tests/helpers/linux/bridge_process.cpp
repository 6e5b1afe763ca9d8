/*
 * Starts the bridge with its standard input and output on two pipes and talks to it in lines.
 * Writes go straight into one pipe; reads collect chunks from the other in a buffer that is cut at
 * line breaks. The kernel hands out the exit status once, so it is kept in the object with a flag
 * that says the process is gone.
 */
#include "helpers/bridge_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace velmora::test {

BridgeProcess::BridgeProcess()
{
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the copies at 0 and 1, so these survive the exec while the
    // original pipe ends close in the child.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const char* argv[] = {VELMORA_BINARY, "bridge", nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, VELMORA_BINARY, &actions, nullptr, const_cast<char**>(argv), environ) != 0)
        pid = -1;
    m_pid = pid;
    // The child's ends are closed on this side next: with out[1] still open here, read_line would
    // never see the end of output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    m_in = in[1];
    m_out = out[0];
}

BridgeProcess::~BridgeProcess()
{
    // The input ends first, so a bridge that stops on that can exit by itself before the five
    // seconds are up and wait kills it.
    close_input();
    if (m_pid > 0 && !m_ended)
        wait(std::chrono::seconds(5));
    if (m_out >= 0)
        ::close(m_out);
}

void BridgeProcess::send(const std::string& line)
{
    std::string text = line + "\n";
    size_t done = 0;
    while (m_in >= 0 && done < text.size()) {
        ssize_t n = ::write(m_in, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += size_t(n);
    }
}

std::optional<std::string> BridgeProcess::read_line(std::chrono::seconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // One read may bring several lines: after "a\nb\n" this call returns "a" and the next
        // takes "b" from the buffer without polling.
        if (auto end = m_buffer.find('\n'); end != std::string::npos) {
            std::string line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (m_out < 0 || left.count() <= 0)
            return std::nullopt;
        pollfd ready{m_out, POLLIN, 0};
        // A timeout or an interrupted poll goes round again, where the deadline check decides.
        if (::poll(&ready, 1, int(left.count())) <= 0)
            continue;
        char chunk[65536];
        ssize_t n = ::read(m_out, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        m_buffer.append(chunk, size_t(n));
    }
}

void BridgeProcess::close_input()
{
    if (m_in >= 0)
        ::close(m_in);
    m_in = -1;
}

int BridgeProcess::wait(std::chrono::seconds limit)
{
    if (m_pid <= 0 || m_ended)
        return m_exit_code;
    auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        pid_t done = ::waitpid(pid_t(m_pid), &status, WNOHANG);
        if (done == m_pid)
            break;
        if (done < 0 && errno != EINTR)
            return -1;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_t(m_pid), SIGKILL);
            ::waitpid(pid_t(m_pid), &status, 0);
            m_ended = true;
            return m_exit_code = -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_ended = true;
    m_exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m_exit_code;
}

} // namespace velmora::test
