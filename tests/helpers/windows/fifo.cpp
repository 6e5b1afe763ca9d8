#include "helpers/test_files.h"

namespace velmora::test {

bool make_fifo(const std::filesystem::path&) { return false; }

} // namespace velmora::test
