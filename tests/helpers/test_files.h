#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace velmora::test {

// A fresh, empty temporary folder, removed with its content when the object goes.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "velmora-test-");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Makes a unique folder under the system's temporary folder (not removed automatically).
std::filesystem::path make_temp_folder(const std::string& prefix = "velmora-test-");

// Writes `bytes` to `path` exactly (creating parent folders); throws on failure.
void write_file(const std::filesystem::path& path, const std::string& bytes);
// The whole file, or nullopt when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);
// A FIFO at `path`, for tests of what must never wait on one; false where the system has none
// (Windows: such tests are Linux-only).
bool make_fifo(const std::filesystem::path& path);
// An executable shell script: "#!/bin/sh", then `body`.
void write_script(const std::filesystem::path& path, const std::string& body);

// The copies "<name>.bad-…" kept beside `file`, by file name, with their content.
std::map<std::string, std::string> kept_bad_copies(const std::filesystem::path& file);
// Whether `text` has the form "yyyyMMdd-HHmmss".
bool is_bad_copy_stamp(const std::string& text);

} // namespace velmora::test
