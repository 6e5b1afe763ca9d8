#include "platform/pe_version.h"

#include "base/utf8.h"
#include "platform/windows/powershell_scripts.h"
#include "platform/windows/system_programs.h"
#include "platform/windows/wide_text.h"

namespace velmora::platform {

// What Explorer shows as the product version, read through PowerShell's VersionInfo.
std::optional<std::string> read_pe_product_version(const std::filesystem::path& executable)
{
    auto script = product_version_script(path_text(executable));
    auto run = run_powershell({L"-NoProfile", L"-NonInteractive"}, script, ErrorStream::discard);
    if (!run)
        return std::nullopt;
    // The line break is PowerShell's, not the version's.
    std::string_view output = run->output;
    if (output.ends_with("\n"))
        output.remove_suffix(1);
    if (output.ends_with("\r"))
        output.remove_suffix(1);
    if (output.empty())
        return std::nullopt;
    return to_valid_utf8(output);
}

} // namespace velmora::platform
