#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/result.h"

namespace velmora::platform {

struct CapturedRun {
    int exit_code = -1;
    std::string output; // standard output, raw bytes
};

// Runs a program (searched on PATH when the name has no slash) with an argument vector — never
// through a shell — and waits for it, capturing its standard output. Standard error is discarded.
// The error is the system's description of why it could not be started.
Result<CapturedRun> run_captured(const std::vector<std::string>& argv);

// The full path of a program found on PATH, if any.
std::optional<std::filesystem::path> find_program(const std::string& name);

} // namespace velmora::platform
