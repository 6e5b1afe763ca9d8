#include "platform/process.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <time.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/linux/regular_file.h"
#include "platform/paths.h"

extern char** environ;

namespace velmora::platform {

namespace {

constexpr std::string_view command_line_variable = "VELMORA_COMMAND_LINE";

std::vector<char*> c_argv(const std::vector<std::string>& argv)
{
    std::vector<char*> out;
    out.reserve(argv.size() + 1);
    for (auto& arg : argv)
        out.push_back(const_cast<char*>(arg.c_str()));
    out.push_back(nullptr);
    return out;
}

// A helper's output is read for as long as it runs (a folder dialog stays open as long as the
// user likes), then only for helper_output_grace more: what it wrote itself is in the pipe by
// then, and a process it left running (a file manager it started) may hold the pipe open for
// ever. The exit code, or -1 when it did not exit normally.
int drain_until_exit(pid_t pid, int fd, std::string& output)
{
    using Clock = std::chrono::steady_clock;
    constexpr auto helper_output_grace = std::chrono::milliseconds(1000);
    constexpr int exit_check_ms = 50;
    int status = 0;
    bool exited = false;
    Clock::time_point deadline;
    char buffer[4096];
    for (;;) {
        int wait_ms = exit_check_ms;
        if (exited) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                break;
            wait_ms = int(std::min<long long>(left, exit_check_ms));
        }
        pollfd readable{fd, POLLIN, 0};
        int ready = ::poll(&readable, 1, wait_ms);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready > 0) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0)
                output.append(buffer, size_t(n));
            else if (n == 0 || errno != EINTR)
                break; // every writer is gone
        }
        if (!exited) {
            pid_t done;
            while ((done = ::waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) { }
            if (done == pid) {
                exited = true;
                deadline = Clock::now() + helper_output_grace;
            }
        }
    }
    if (!exited)
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

std::optional<std::filesystem::path> find_program(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return ::access(name.c_str(), X_OK) == 0 ? std::optional<std::filesystem::path>(name) : std::nullopt;
    auto path = environment("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        std::filesystem::path dir = path.substr(start, end - start);
        if (dir.empty())
            dir = ".";
        auto candidate = dir / name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

Result<CapturedRun> run_captured(const std::vector<std::string>& argv)
{
    VERIFY(!argv.empty());
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
        return fail(system_error_text(errno));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    auto args = c_argv(argv);
    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    if (rc != 0) {
        ::close(pipe_fds[0]);
        return fail(system_error_text(rc));
    }

    CapturedRun run;
    run.exit_code = drain_until_exit(pid, pipe_fds[0], run.output);
    ::close(pipe_fds[0]);
    return run;
}

namespace {

// The environment of a child: ours, with `extra` ("NAME=value") put in place of any entry of that
// name.
std::vector<std::string> environment_with(const std::optional<std::string>& extra)
{
    std::vector<std::string> entries;
    std::string_view name = extra ? std::string_view(*extra).substr(0, extra->find('=') + 1) : std::string_view();
    for (char** entry = environ; *entry; ++entry) {
        if (name.empty() || !std::string_view(*entry).starts_with(name))
            entries.emplace_back(*entry);
    }
    if (extra)
        entries.push_back(*extra);
    return entries;
}

Result<void> spawn_detached(const std::vector<std::string>& argv, const std::filesystem::path& folder,
    const std::optional<std::string>& extra, std::function<void(int)> ended = {})
{
    VERIFY(!argv.empty());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child must not hold our standard streams: a front end reading our output would wait
    // for it to end.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // Its own session, so that it outlives us and our terminal.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

    auto args = c_argv(argv);
    auto environment = environment_with(extra);
    auto envp = c_argv(environment);
    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0)
        return fail(system_error_text(rc));

    // Reaping it keeps it from lingering as a zombie while we run; a watcher hears its exit code.
    try {
        std::thread([pid, ended = std::move(ended)] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
            if (!ended)
                return;
            try {
                ended(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
            } catch (...) {
                // No exception leaves a thread; the watcher's own faults are its to report.
            }
        }).detach();
    } catch (const std::system_error&) {
    }
    return {};
}

} // namespace

Result<void> start_detached(const std::vector<std::string>& argv, const std::filesystem::path& folder)
{
    return spawn_detached(argv, folder, std::nullopt);
}

bool is_windows_executable(const std::filesystem::path& file)
{
    struct stat info { };
    auto opened = open_regular_file(file, info);
    if (!opened)
        return false;
    char magic[2] = {};
    ssize_t n;
    while ((n = ::pread(opened->get(), magic, 2, 0)) < 0 && errno == EINTR) { }
    return n == 2 && magic[0] == 'M' && magic[1] == 'Z';
}

std::vector<std::string> program_command(const std::filesystem::path& executable)
{
    // Absolute, so that a bare file name is never looked up on PATH instead.
    std::error_code ignored;
    auto path = std::filesystem::absolute(executable, ignored);
    if (path.empty())
        path = executable;
    if (is_windows_executable(path))
        return {"wine", path.string()};
    return {path.string()};
}

Result<void> start_program(const std::filesystem::path& executable)
{
    return start_detached(program_command(executable));
}

Result<void> start_installer(const std::filesystem::path& package, std::function<void(int)> ended)
{
    return spawn_detached({"wine", "msiexec", "/i", package.string()}, {}, std::nullopt, std::move(ended));
}

// Wine builds the Windows command line from its arguments and quotes each again, so a quoted
// program path ("C:\Program Files\Foo\uninst.exe" /S) would reach cmd as \"C:\…\" and fail.
// cmd expands a variable before it parses the line, so the line goes in one, exactly as given.
Result<void> start_command_line(const std::string& line)
{
    return spawn_detached({"wine", "cmd", "/C", "%" + std::string(command_line_variable) + "%"}, {},
        std::string(command_line_variable) + "=" + line);
}

std::chrono::nanoseconds time_since_process_start()
{
    // Field 22 of /proc/self/stat, the start in clock ticks since boot; the name in field 2 may
    // hold spaces and parentheses, so the fields are counted from its closing parenthesis.
    auto stat = read_text_file("/proc/self/stat");
    timespec now{};
    if (!stat || ::clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return {};
    size_t pos = stat->rfind(')');
    for (int field = 2; field < 22 && pos != std::string::npos; ++field)
        pos = stat->find(' ', pos + 1);
    if (pos == std::string::npos)
        return {};
    unsigned long long ticks = std::strtoull(stat->c_str() + pos + 1, nullptr, 10);
    auto started = std::chrono::nanoseconds(std::chrono::seconds(ticks)) / ::sysconf(_SC_CLK_TCK);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec) - started;
}

size_t usable_cores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return size_t(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace velmora::platform
