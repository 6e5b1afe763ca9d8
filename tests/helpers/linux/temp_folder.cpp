/*
 * Creates a folder with a unique name under the system's temporary directory; mkdtemp replaces the
 * six X in place, so it needs a writable, null-terminated copy of the pattern.
 */
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "helpers/test_files.h"

namespace velmora::test {

std::filesystem::path make_temp_folder(const std::string& prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data()))
        throw std::runtime_error("mkdtemp failed for " + pattern);
    return std::filesystem::path(buffer.data());
}

} // namespace velmora::test
