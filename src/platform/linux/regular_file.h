#pragma once

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "base/result.h"

namespace velmora::platform {

// A descriptor closed when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) { }
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) { }
    FileDescriptor& operator=(FileDescriptor&&) = delete;
    FileDescriptor(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    int get() const { return m_fd; }

private:
    int m_fd;
};

// Opens a file someone else may have put where the program reads, following links: a regular file
// only. Nothing blocks on the way (a FIFO or a device is opened without waiting, then refused).
// The error is the system's description; a folder or any other kind of file is refused with one.
Result<FileDescriptor> open_regular_file(const std::filesystem::path& path, struct stat& info);

} // namespace velmora::platform
