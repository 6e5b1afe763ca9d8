#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/result.h"

// Starting other programs with CreateProcessW. Every error is the system's description (no prefix).
namespace velmora::platform {

// What a helper program that was waited for left behind.
struct ChildRun {
    unsigned long exit_code = 0;
    std::string output; // standard output, raw bytes
    std::string errors; // standard error, raw bytes, when it was captured
};

enum class ErrorStream { discard, capture };

// Runs a helper program to its end without a console window (CREATE_NO_WINDOW), its standard
// input empty and its standard output captured. `command_line` is complete: program first.
Result<ChildRun> run_helper(const std::wstring& command_line, ErrorStream errors);

enum class ChildConsole { inherit, none };

// Starts a program and lets it go: its handles are released at once and its end is not awaited.
// It inherits none of our handles; `folder` is its working folder (ours when empty).
Result<void> start_detached(const std::wstring& command_line, ChildConsole console, const std::wstring& folder = {});

// Starts a program as start_detached does and calls `ended` with its exit code on a thread of its
// own once it exits; when no thread can be had, it runs unwatched.
Result<void> start_watched(
    const std::wstring& command_line, ChildConsole console, std::function<void(unsigned long exit_code)> ended);

} // namespace velmora::platform
