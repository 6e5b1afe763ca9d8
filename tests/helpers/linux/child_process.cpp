#include "helpers/child_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "helpers/test_files.h"

extern char** environ;

namespace velmora::test {

ChildResult run_program(const std::vector<std::string>& argv, const std::string& input)
{
    // Files rather than pipes: no deadlock however much the child writes to either stream.
    TempFolder io;
    auto in_path = io.path() / "in";
    auto out_path = io.path() / "out";
    auto err_path = io.path() / "err";
    write_file(in_path, input);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> c_argv;
    for (auto& arg : argv)
        c_argv.push_back(const_cast<char*>(arg.c_str()));
    // exec finds the end of the arguments by this null; the other pointers borrow from argv, which
    // outlives the spawn.
    c_argv.push_back(nullptr);

    ChildResult result;
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, c_argv[0], &actions, nullptr, c_argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        result.err = "cannot start " + argv[0];
        return result;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = read_file(out_path).value_or("");
    result.err = read_file(err_path).value_or("");
    return result;
}

// The unshare run is a trial: root alone is not enough where a container forbids new mount
// namespaces.
bool can_mount_private_tmpfs() { return ::geteuid() == 0 && run_program({"unshare", "-m", "true"}).exit_code == 0; }

ChildResult run_velmora(const std::vector<std::string>& args, const std::string& input)
{
    std::vector<std::string> argv{VELMORA_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv, input);
}

RunningVelmora::RunningVelmora(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{VELMORA_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> c_argv;
    for (auto& arg : argv)
        c_argv.push_back(const_cast<char*>(arg.c_str()));
    c_argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 0 to 2 are opened on /dev/null, not left closed, so that no file the program
    // opens later lands on one of them.
    for (int fd = 0; fd <= 2; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, c_argv[0], &actions, nullptr, c_argv.data(), environ) == 0)
        m_process = pid;
    posix_spawn_file_actions_destroy(&actions);
}

void RunningVelmora::kill_hard()
{
    // Zero marks a process that never started or is already reaped; without this check the
    // destructor, after an explicit call, could signal an unrelated process that got the same id.
    if (m_process == 0)
        return;
    auto pid = pid_t(m_process);
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    m_process = 0;
}

bool RunningVelmora::ended_within(std::chrono::seconds limit)
{
    if (m_process == 0)
        return true;
    auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        int status = 0;
        if (::waitpid(pid_t(m_process), &status, WNOHANG) == pid_t(m_process)) {
            m_process = 0;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

} // namespace velmora::test
