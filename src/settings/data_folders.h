#pragma once

#include <filesystem>

namespace velmora {

// The per-user data folder, created (with its parents) on first use. A failure to create it is
// left to whoever writes into it next.
std::filesystem::path data_dir();

// The folder downloads are saved into, created in the same way.
std::filesystem::path default_download_dir();

} // namespace velmora
