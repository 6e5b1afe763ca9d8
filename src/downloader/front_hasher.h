#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/result.h"
#include "platform/random_access_file.h"
#include "platform/sha256.h"

namespace velmora {

// The SHA-256 of a file whose front grows while its pieces arrive out of order: the bytes before
// the front are read back (from the page cache, as a rule) and hashed as soon as they are final, so
// a finished download needs no pass of its own. Reading and hashing run on two threads, so the
// copy out of the cache costs no time of the hash, whose speed bounds the download's on fast links.
class FrontHasher {
public:
    static constexpr size_t block_size = 1u << 20;
    static constexpr size_t block_count = 4;

    // `digest` has taken in the file's first `hashed` bytes already (a download that began on one
    // connection); without one (and `hashed` 0) hashing starts at the first byte.
    FrontHasher(const platform::RandomAccessFile& file, std::unique_ptr<platform::Sha256> digest, uint64_t hashed);
    ~FrontHasher();
    FrontHasher(const FrontHasher&) = delete;
    FrontHasher& operator=(const FrontHasher&) = delete;

    // The file's bytes before `front` are final.
    void advance(uint64_t front);
    // Bytes hashed so far.
    uint64_t hashed();
    // Waits until the first `size` bytes are hashed: their digest, or the first read error.
    Result<std::string> finish(uint64_t size);

private:
    struct Block {
        std::unique_ptr<char[]> data;
        size_t used = 0;
    };
    void read_blocks();
    void hash_blocks();
    template<typename Ready> void wait(std::unique_lock<std::mutex>& guard, Ready ready);
    void changed(); // m_lock held

    const platform::RandomAccessFile& m_file;
    std::unique_ptr<platform::Sha256> m_digest;
    std::vector<Block> m_blocks;

    std::mutex m_lock;
    std::condition_variable m_changed;
    uint64_t m_front = 0;
    uint64_t m_read = 0;
    uint64_t m_hashed = 0;
    std::deque<Block*> m_free;
    std::deque<Block*> m_filled;
    std::optional<std::string> m_error;
    bool m_closing = false;
    // Threads waiting on m_changed: a wake-up costs a system call, made only when one waits.
    int m_waiting = 0;
    std::thread m_reader;
    std::thread m_hasher;
};

} // namespace velmora
