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

constexpr const char* staged_name = "velmora_hosts_new.txt";

// The one fixed command run with raised rights, under one prompt: the staged bytes ($1) go to a
// new file beside the hosts file ($2) with the hosts file's owner and mode, reach the disk, and are
// renamed over it. The paths are arguments, never part of the script; on any failure the new file
// goes and the hosts file is as it was. The launcher may not search PATH: the shell and the PATH
// are given.
constexpr const char* shell_program = "/bin/sh";
constexpr const char* replace_script
    = "PATH=/usr/sbin:/usr/bin:/sbin:/bin\n"
      "new=\"$2.velmora-new\"\n"
      "rm -f -- \"$new\" && cp -- \"$1\" \"$new\" && chown --reference=\"$2\" -- \"$new\" && "
      "chmod --reference=\"$2\" -- \"$new\" && sync -- \"$new\" && mv -f -- \"$new\" \"$2\" && "
      "exit 0\n"
      "rm -f -- \"$new\"\n"
      "exit 1\n";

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

Result<std::string> read_hosts_file(const std::filesystem::path& path) { return read_regular_file(path); }

bool hosts_file_keeps_lf_lines() { return true; }

Result<void> write_hosts_file_elevated(const std::filesystem::path& path, std::string_view bytes)
{
    PrivateFolder folder;
    if (auto made = folder.create(); !made)
        return fail(texts::hosts_temp_write_failed, made.error().text);
    auto staged = folder.path() / staged_name;
    if (auto written = write_new_file(staged, bytes); !written)
        return fail(texts::hosts_temp_write_failed, written.error().text);

    // A link (/etc/hosts often is one) stays a link: its target is replaced.
    std::error_code ec;
    auto target = path;
    if (std::filesystem::is_symlink(path, ec)) {
        auto resolved = std::filesystem::canonical(path, ec);
        if (!ec)
            target = resolved;
    }

    std::vector<std::string> argv;
    auto launcher = environment("VELMORA_ELEVATE").value_or("pkexec");
    if (!launcher.empty())
        argv.push_back(launcher);
    argv.insert(argv.end(), {shell_program, "-c", replace_script, "sh", staged.string(), target.string()});
    auto run = run_captured(argv);
    if (!run)
        return fail(texts::elevation_failed, run.error().text);
    if (run->exit_code != 0)
        return fail(texts::hosts_write_cancelled);
    return {};
}

} // namespace velmora::platform
