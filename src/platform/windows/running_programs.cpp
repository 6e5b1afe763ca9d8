#include "platform/running_programs.h"

#include <algorithm>
#include <iterator>
#include <windows.h>
// After windows.h, whose types it uses.
#include <tlhelp32.h>

#include "platform/windows/owned_handle.h"

namespace velmora::platform {

namespace fs = std::filesystem;

// Every process of the Toolhelp snapshot whose image name QueryFullProcessImageNameW gives with
// limited query rights (what a user may ask of another user's process too).
std::vector<fs::path> running_executables()
{
    std::vector<fs::path> out;
    OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.valid())
        return out;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
        if (!process.valid())
            continue;
        std::wstring name(32768, L'\0');
        DWORD length = DWORD(name.size());
        if (QueryFullProcessImageNameW(process.get(), 0, name.data(), &length)) {
            name.resize(length);
            out.emplace_back(name);
        }
    }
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
    auto same = [](const fs::path& a, const fs::path& b) {
        return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
    };
    auto [end, _] = std::mismatch(root.begin(), root.end(), file.begin(), file.end(), same);
    return end == root.end() || (std::next(end) == root.end() && end->empty());
}

} // namespace velmora::platform
