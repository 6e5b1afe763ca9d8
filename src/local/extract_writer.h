#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "base/result.h"

namespace velmora {

// The file-system half of unpacking: folders made, files created, written and closed on a thread
// of its own, in exactly the order they were asked for, while the caller decodes the next bytes.
// Blocks of decoded content come from a small ring; a block is free again once it is written.
// After the first failure nothing more is done; finish() reports it with the text the step would
// have given had it run in the caller's thread.
class ExtractWriter {
public:
    static constexpr size_t block_size = 128 * 1024;
    static constexpr size_t block_count = 16;

    ExtractWriter();
    ~ExtractWriter();
    ExtractWriter(const ExtractWriter&) = delete;
    ExtractWriter& operator=(const ExtractWriter&) = delete;

    void make_folders(const std::filesystem::path& folder);
    // Replaces whatever non-folder is at `path` with a new file, its parent folders made first.
    void create_file(const std::filesystem::path& path);
    // A free block to fill, then handed back by write(); the caller fills at most block_size bytes.
    std::span<uint8_t> take_block();
    void write(std::span<uint8_t> block, size_t used);
    // Closes the file being written; `executable` makes it exactly 0755.
    void close_file(bool executable);

    // True once a step has failed: the caller may stop early; finish() says why.
    bool failed() const;
    // Waits for every step asked for and returns the first failure.
    Result<void> finish();

private:
    enum class Step { folders, create, write, close };
    struct Job {
        Step step;
        std::filesystem::path path;
        uint8_t* data = nullptr;
        size_t used = 0;
        bool executable = false;
    };

    void push(Job job);
    void run();
    Result<void> perform(const Job& job);

    std::vector<std::unique_ptr<uint8_t[]>> m_blocks;
    mutable std::mutex m_lock;
    std::condition_variable m_has_job;
    std::condition_variable m_has_free;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    std::deque<uint8_t*> m_free;
    bool m_busy = false;
    bool m_closing = false;
    std::optional<Error> m_error;

    // Writer thread only.
    std::FILE* m_file = nullptr;
    std::filesystem::path m_path;
    std::filesystem::path m_last_parent;

    std::thread m_thread;
};

} // namespace velmora
