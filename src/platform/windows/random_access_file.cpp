#include "platform/random_access_file.h"

#include <algorithm>
#include <windows.h>

#include "platform/windows/wide_text.h"

namespace velmora::platform {

namespace {

HANDLE as_handle(intptr_t value) { return reinterpret_cast<HANDLE>(value); }

auto last_error() { return fail(windows_error(GetLastError())); }

// Splits the offset into halves: 5 GiB, 0x140000000, gives OffsetHigh 1 and Offset 0x40000000.
OVERLAPPED at(uint64_t offset)
{
    OVERLAPPED where{};
    where.Offset = DWORD(offset & 0xffffffffu);
    where.OffsetHigh = DWORD(offset >> 32);
    return where;
}

} // namespace

// Mode::create empties an existing file; otherwise the file must already exist. Without
// FILE_SHARE_WRITE, a second open of the same file for writing fails while this handle is open.
Result<RandomAccessFile> RandomAccessFile::open(const std::filesystem::path& path, Mode mode)
{
    // Others may read it and it may be renamed or deleted while open, as on Linux.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
        mode == Mode::create ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return last_error();
    return RandomAccessFile(reinterpret_cast<intptr_t>(file));
}

Result<uint64_t> RandomAccessFile::size() const
{
    LARGE_INTEGER bytes{};
    if (!GetFileSizeEx(as_handle(m_handle), &bytes))
        return last_error();
    return uint64_t(bytes.QuadPart);
}

// Sets the end of file directly, without moving a file position as SetEndOfFile would require.
Result<void> RandomAccessFile::resize(uint64_t bytes)
{
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = LONGLONG(bytes);
    if (!SetFileInformationByHandle(as_handle(m_handle), FileEndOfFileInfo, &end, sizeof end))
        return last_error();
    return {};
}

// With an offset in the OVERLAPPED record a synchronous handle reads and writes there, so threads
// never share a file position.
Result<void> RandomAccessFile::write_at(uint64_t offset, std::span<const char> bytes) const
{
    while (!bytes.empty()) {
        DWORD chunk = DWORD(std::min<size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        OVERLAPPED where = at(offset);
        if (!WriteFile(as_handle(m_handle), bytes.data(), chunk, &written, &where))
            return last_error();
        if (written == 0)
            return fail(windows_error(ERROR_WRITE_FAULT));
        bytes = bytes.subspan(written);
        offset += written;
    }
    return {};
}

// A result smaller than the span means the file ended first; 0 means the offset was at or past the
// end.
Result<size_t> RandomAccessFile::read_at(uint64_t offset, std::span<char> into) const
{
    size_t filled = 0;
    while (filled < into.size()) {
        DWORD chunk = DWORD(std::min<size_t>(into.size() - filled, 1u << 30));
        DWORD read = 0;
        OVERLAPPED where = at(offset + filled);
        if (!ReadFile(as_handle(m_handle), into.data() + filled, chunk, &read, &where)) {
            // With an OVERLAPPED offset, reading at the end of the file is reported as this error
            // rather than as zero bytes.
            if (GetLastError() == ERROR_HANDLE_EOF)
                break;
            return last_error();
        }
        if (read == 0)
            break;
        filled += read;
    }
    return filled;
}

void RandomAccessFile::close()
{
    if (m_handle != invalid)
        CloseHandle(as_handle(m_handle));
    // Resetting the handle makes a repeated close do nothing.
    m_handle = invalid;
}

} // namespace velmora::platform
