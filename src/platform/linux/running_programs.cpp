#include "platform/running_programs.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <iterator>
#include <string>
#include <unistd.h>

namespace velmora::platform {

namespace fs = std::filesystem;

// /proc/PID/exe of every process: the file the process runs (" (deleted)" once it was replaced).
std::vector<fs::path> running_executables()
{
    std::vector<fs::path> out;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return out;
    while (auto* entry = ::readdir(proc)) {
        std::string_view name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string_view::npos)
            continue;
        std::string link = "/proc/" + std::string(name) + "/exe";
        char target[4096];
        ssize_t length = ::readlink(link.c_str(), target, sizeof target);
        if (length > 0 && size_t(length) < sizeof target)
            out.emplace_back(std::string(target, size_t(length)));
    }
    ::closedir(proc);
    return out;
}

bool lies_in(const fs::path& executable, const fs::path& folder)
{
    std::error_code ec;
    auto file = fs::weakly_canonical(executable, ec);
    if (ec)
        return false;
    auto root = fs::weakly_canonical(folder, ec);
    if (ec || root.empty())
        return false;
    auto [end, _] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    // A trailing separator gives a last empty component, which matches anything below.
    return end == root.end() || (std::next(end) == root.end() && end->empty());
}

} // namespace velmora::platform
