#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace velmora::platform {

struct CapturedRun {
    int exit_code = -1;
    std::string output; // standard output, raw bytes
};

// Runs a program (searched on PATH when the name has no slash) with an argument vector — never
// through a shell — and waits for it, capturing its standard output. Standard error is discarded.
// The output is read until the program exits, however long it runs, and then for at most about a
// second more: a process it started and left running may hold the output open, and must not keep
// the caller waiting. The error is the system's description of why it could not be started.
Result<CapturedRun> run_captured(const std::vector<std::string>& argv);

// The full path of a program found on PATH, if any.
std::optional<std::filesystem::path> find_program(const std::string& name);

// Starts a program and leaves it running: it is never waited for and its exit is never read. The
// argument vector reaches it unchanged (never through a shell); `folder` is its working folder
// (inherited when empty). The error is the system's description of why it could not be started.
Result<void> start_detached(const std::vector<std::string>& argv, const std::filesystem::path& folder = {});

// Whether a file is a Windows executable (it begins with "MZ").
bool is_windows_executable(const std::filesystem::path& file);

// The argument vector that runs an executable file: Windows executables go through Wine here.
std::vector<std::string> program_command(const std::filesystem::path& executable);

// Starts an executable file with no arguments (see program_command).
Result<void> start_program(const std::filesystem::path& executable);

// The Windows Installer on a package: "msiexec /i PACKAGE". When `ended` is given, it is called
// with the installer's exit code (-1 when it did not exit normally) on a thread of its own once
// the installer exits; the call itself never waits.
Result<void> start_installer(const std::filesystem::path& package, std::function<void(int exit_code)> ended = {});

// The command interpreter on a command line, without a console window: "cmd /C LINE", the line
// reaching cmd exactly as given (here, through Wine, by the variable VELMORA_COMMAND_LINE).
Result<void> start_command_line(const std::string& line);

// How long ago this process started, as the system records it: on Linux to the clock tick (10 ms)
// of the process's creation just before its exec, on Windows to 100 ns.
std::chrono::nanoseconds time_since_process_start();

// The processors this process may run on (its affinity, which taskset, a container or a job
// object narrows), at least 1: more threads than that only take turns on them.
size_t usable_cores();

} // namespace velmora::platform
