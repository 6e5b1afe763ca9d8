/*
 * Makes a named pipe for its owner only; false when mkfifo fails, as on an existing path.
 */
#include <sys/stat.h>

#include "helpers/test_files.h"

namespace velmora::test {

bool make_fifo(const std::filesystem::path& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

} // namespace velmora::test
