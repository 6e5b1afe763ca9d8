#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"
#include "local/installed_apps.h"

namespace velmora {

// Whether a process runs from the product's folder (its install location, else its executable's
// folder), among `running` (platform::running_executables, taken once for a whole list).
bool runs_from_its_folder(const InstalledApp& app, const std::vector<std::filesystem::path>& running);

// Fails with "「NAME」正在运行，请先关闭它再继续" when a process runs from `folder`: its files
// cannot be replaced or removed cleanly now.
Result<void> refuse_if_running(const std::filesystem::path& folder, const std::string& product_id);

} // namespace velmora
