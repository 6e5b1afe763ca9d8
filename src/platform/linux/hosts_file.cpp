#include "platform/hosts_file.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "base/texts.h"
#include "platform/files.h"
#include "platform/linux/write_all.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace velmora::platform {

namespace {

// The one command run with raised rights; an absolute path, since the launcher may not search PATH.
constexpr const char* copy_program = "/bin/cp";
constexpr const char* staged_name = "velmora_hosts_new.txt";

std::filesystem::path temp_base()
{
    if (auto tmp = environment("TMPDIR"); tmp && !tmp->empty() && (*tmp)[0] == '/')
        return *tmp;
    return "/tmp";
}

// A folder of our own (mode 0700) for the staged text: a fixed name in the shared temporary
// folder would let another local user put a file of their choosing where the privileged copy reads.
class PrivateFolder {
public:
    Result<void> create()
    {
        std::string pattern = (temp_base() / "velmora-hosts-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            return fail(system_error_text(errno));
        m_path = pattern;
        return {};
    }

    ~PrivateFolder()
    {
        if (m_path.empty())
            return;
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

Result<void> write_new_file(const std::filesystem::path& path, std::string_view bytes)
{
    // World-readable like the hosts file itself, in case the copy has to create it.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail(system_error_text(errno));
    if (!write_all(fd, bytes)) {
        int code = errno;
        ::close(fd);
        return fail(system_error_text(code));
    }
    if (::close(fd) != 0)
        return fail(system_error_text(errno));
    return {};
}

} // namespace

std::filesystem::path hosts_file_path()
{
    if (auto chosen = environment("VELMORA_HOSTS_FILE"); chosen && !chosen->empty())
        return *chosen;
    return "/etc/hosts";
}

Result<std::string> read_hosts_file(const std::filesystem::path& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(system_error_text(errno));
    std::string bytes;
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int code = errno;
            ::close(fd);
            return fail(system_error_text(code));
        }
        break;
    }
    ::close(fd);
    return bytes;
}

Result<void> write_hosts_file_elevated(const std::filesystem::path& path, std::string_view text)
{
    PrivateFolder folder;
    if (auto made = folder.create(); !made)
        return fail(texts::hosts_temp_write_failed, made.error().text);
    auto staged = folder.path() / staged_name;
    if (auto written = write_new_file(staged, text); !written)
        return fail(texts::hosts_temp_write_failed, written.error().text);

    std::vector<std::string> argv;
    auto launcher = environment("VELMORA_ELEVATE").value_or("pkexec");
    if (!launcher.empty())
        argv.push_back(launcher);
    // cp writes into the existing file, so the hosts file keeps its owner, mode and links.
    argv.insert(argv.end(), {copy_program, "--", staged.string(), path.string()});
    auto run = run_captured(argv);
    if (!run)
        return fail(texts::elevation_failed, run.error().text);
    if (run->exit_code != 0)
        return fail(texts::hosts_write_cancelled);
    return {};
}

} // namespace velmora::platform
