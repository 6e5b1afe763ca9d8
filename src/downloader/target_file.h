#pragma once

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <span>

#include "base/result.h"
#include "platform/sha256.h"

namespace velmora {

// The file a download fills. Writes go straight to the system (no stdio buffer): callers hand
// over large blocks. Errors are the system's descriptions, without a prefix.
class TargetFile {
public:
    enum class Mode { append, truncate };

    static Result<TargetFile> open(const std::filesystem::path& path, Mode mode);

    TargetFile(TargetFile&& other) noexcept : m_file(other.m_file) { other.m_file = nullptr; }
    TargetFile& operator=(TargetFile&&) = delete;
    TargetFile(const TargetFile&) = delete;
    ~TargetFile() { close(); }

    Result<void> write(std::span<const char> bytes);
    // A failure reported by the final flush is not acted on: every write has been checked.
    void close();

private:
    explicit TargetFile(std::FILE* file) : m_file(file) { }
    std::FILE* m_file;
};

// Feeds the whole content of `path` to `digest`; fails of kind "cancelled" once `stop` is set.
Result<void> hash_file(
    const std::filesystem::path& path, platform::Sha256& digest, const std::atomic<bool>* stop = nullptr);

} // namespace velmora
