#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "base/result.h"
#include "platform/folder_handle.h"

namespace velmora {

// The file-system half of unpacking into a staging folder: folders made, files created, written
// and closed on a thread of its own, in exactly the order they were asked for, while the caller
// decodes the next bytes. Every name is a list of components below the staging folder, each made
// or opened relative to the one above it, never through a link. Blocks of decoded content come
// from a small pool (a free list); a block goes back to it once it is written. After the first failure nothing
// more is done; finish() reports it with the text the step would have given had it run in the
// caller's thread (`shown` is the path a text names: where the entry goes in the target), and
// failed_entry() which entry it was for (the number the caller gave with the entry's first step).
class ExtractWriter {
public:
    static constexpr size_t block_size = 128 * 1024;
    static constexpr size_t block_count = 16;

    using Components = std::vector<std::string>;

    explicit ExtractWriter(const platform::FolderHandle& staging);
    ~ExtractWriter();
    ExtractWriter(const ExtractWriter&) = delete;
    ExtractWriter& operator=(const ExtractWriter&) = delete;

    void make_folders(Components folder, size_t entry);
    // Replaces whatever non-folder is at `file` with a new file, its parent folders made first;
    // `executable` makes it exactly 0755, else 0644.
    void create_file(Components file, bool executable, std::filesystem::path shown, size_t entry);
    // A free block to fill, then handed back by write(); the caller fills at most block_size bytes.
    std::span<uint8_t> take_block();
    void write(std::span<uint8_t> block, size_t used);
    // Closes the file being written.
    void close_file();
    // create_file, write and close_file of a whole file in one block, done by the calling thread
    // once the writer's thread has done all it was asked before: a small file costs no hand-over.
    // The block is free again afterwards.
    void write_file_now(Components file, bool executable, std::filesystem::path shown, size_t entry,
        std::span<uint8_t> block, size_t used);

    // True once a step has failed: the caller may stop early; finish() says why.
    bool failed() const;
    // Waits for every step asked for and returns the first failure.
    Result<void> finish();
    // The entry of the first failure, once finish() has returned it.
    size_t failed_entry() const;

private:
    enum class Step { folders, create, write, close };
    struct Job {
        Step step;
        Components components;
        std::filesystem::path shown;
        size_t entry = 0; // of folders and create; the writes and the close belong to the last create
        uint8_t* data = nullptr;
        size_t used = 0;
        bool executable = false;
    };

    void push(Job job);
    void run();
    Result<void> perform(const Job& job);
    // The folder of the first `count` components, made where missing; the last one is kept open.
    Result<const platform::FolderHandle*> open_folders(const Components& components, size_t count);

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
    size_t m_failed_entry = 0;

    // Writer thread only.
    const platform::FolderHandle& m_staging;
    size_t m_entry = 0;
    std::optional<platform::NewFile> m_file;
    Components m_last_parent;
    std::optional<platform::FolderHandle> m_last_parent_folder;

    std::thread m_thread;
};

} // namespace velmora
