#include "platform/app_browser.h"

#include <cerrno>
#include <fcntl.h>
#include <iostream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/process.h"

extern char** environ;

namespace velmora::platform {

namespace {

class SpawnedProcess final : public WatchedProcess {
public:
    explicit SpawnedProcess(pid_t pid) : m_pid(pid) { }
    void wait() override
    {
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
    }

private:
    pid_t m_pid;
};

} // namespace

std::optional<std::filesystem::path> find_app_browser()
{
    for (const char* name : {"microsoft-edge", "microsoft-edge-stable", "google-chrome", "google-chrome-stable",
             "chromium", "chromium-browser"}) {
        if (auto found = find_program(name))
            return found;
    }
    return std::nullopt;
}

Result<std::unique_ptr<WatchedProcess>> start_watched(const std::vector<std::string>& argv)
{
    VERIFY(!argv.empty());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Our standard output is the address line a caller reads to its end: the browser must not
    // hold it open.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return fail(system_error_text(rc));
    return std::unique_ptr<WatchedProcess>(new SpawnedProcess(pid));
}

void show_message(std::string_view, std::string_view text) { std::cerr << text << std::endl; }

} // namespace velmora::platform
