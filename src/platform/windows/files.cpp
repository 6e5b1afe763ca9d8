#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <windows.h>

#include "base/utf8.h"
#include "platform/windows/owned_handle.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/write_all.h"

namespace velmora::platform {

// Takes errno values, which belong to the generic category; Windows codes go to
// windows_error_text.
std::string system_error_text(int code) { return std::generic_category().message(code); }

std::string error_code_text(const std::error_code& code)
{
    if (code.category() == std::system_category())
        return windows_error_text(DWORD(code.value()));
    return to_valid_utf8(code.message());
}

Result<void> create_folders(const std::filesystem::path& path)
{
    // Each name is made and looked at with a separator after it: a path that ends in one keeps
    // its last name's trailing blanks and dots.
    std::filesystem::path partial;
    const std::filesystem::path root = path.root_path();
    for (const auto& part : path) {
        partial /= part;
        if (partial.native().size() <= root.native().size())
            continue;
        std::wstring folder = partial.native() + L"\\";
        if (CreateDirectoryW(folder.c_str(), nullptr))
            continue;
        DWORD code = GetLastError();
        DWORD attributes = GetFileAttributesW(folder.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        return fail(windows_error_text(code));
    }
    return {};
}

std::FILE* open_file(const std::filesystem::path& path, OpenMode mode)
{
    switch (mode) {
    case OpenMode::read:
        return _wfopen(path.c_str(), L"rb");
    case OpenMode::replace:
        return _wfopen(path.c_str(), L"wb");
    case OpenMode::append:
        return _wfopen(path.c_str(), L"ab");
    case OpenMode::create_new:
        break;
    }
    // msvcrt ignores C11's "x" mode letter: the exclusive create is the descriptor's.
    int fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    // Here and in the _wfopen cases, a null result leaves the reason in errno.
    if (fd < 0)
        return nullptr;
    std::FILE* file = _fdopen(fd, "wb");
    if (!file) {
        // _close may set errno itself, so the reason _fdopen failed is kept across it.
        int code = errno;
        _close(fd);
        errno = code;
    }
    return file;
}

Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes)
{
    auto folder = path.parent_path();
    if (folder.empty())
        folder = L".";
    wchar_t temp[MAX_PATH + 1] = {};
    // Creates the file under a name nobody else holds, in the target's folder so the rename below
    // stays on one volume.
    if (GetTempFileNameW(folder.c_str(), L"vel", 0, temp) == 0)
        return fail(windows_error_text(GetLastError()));

    // The code arrives as an argument, so GetLastError is read before DeleteFileW can change it.
    auto give_up = [&](DWORD code) {
        DeleteFileW(temp);
        return fail(windows_error_text(code));
    };
    // GetTempFileNameW has already created the file, hence TRUNCATE_EXISTING. Share mode 0 keeps
    // others from opening it while it is written.
    OwnedHandle file(CreateFileW(temp, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        return give_up(GetLastError());
    // Flushed before the rename, so the target's name is not given to data still waiting in the
    // cache.
    if (!write_all(file.get(), bytes) || !FlushFileBuffers(file.get()))
        return give_up(GetLastError());
    // The handle does not share deletion, so the rename would fail while it is open.
    if (!file.close())
        return give_up(GetLastError());
    if (!MoveFileExW(temp, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return give_up(GetLastError());
    return {};
}

Result<void> replace_private_file(const std::filesystem::path& path, std::string_view bytes)
{
    return replace_file(path, bytes);
}

struct ReadOnlyFile::State {
    OwnedHandle file;
};

ReadOnlyFile::ReadOnlyFile(std::unique_ptr<State> state, uint64_t size) : m_state(std::move(state)), m_size(size) { }
ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&&) noexcept = default;
ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&&) noexcept = default;
ReadOnlyFile::~ReadOnlyFile() = default;

Result<ReadOnlyFile> ReadOnlyFile::open(const std::filesystem::path& path)
{
    auto state = std::make_unique<State>();
    // Others may read and even replace the file meanwhile, as they may with any file opened here.
    state->file
        = OwnedHandle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size;
    if (!state->file.valid() || !GetFileSizeEx(state->file.get(), &size))
        return fail(windows_error_text(GetLastError()));
    return ReadOnlyFile(std::move(state), uint64_t(size.QuadPart));
}

// With an offset in the OVERLAPPED, a read on a synchronous handle starts there and leaves no
// position that another thread's read depends on.
Result<size_t> ReadOnlyFile::read_at(uint64_t offset, std::span<uint8_t> out) const
{
    size_t done = 0;
    while (done < out.size()) {
        OVERLAPPED at{};
        uint64_t position = offset + done;
        // The offset travels as two 32-bit halves: 4 GiB + 5 gives Offset 5 and OffsetHigh 1.
        at.Offset = DWORD(position);
        at.OffsetHigh = DWORD(position >> 32);
        // ReadFile counts in 32 bits, so a larger request is read in steps of at most 1 GiB.
        DWORD want = DWORD(std::min<size_t>(out.size() - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(m_state->file.get(), out.data() + done, want, &got, &at)) {
            DWORD code = GetLastError();
            // A read starting at or past the end reports this code instead of a zero count; both
            // mean a short result, not an error.
            if (code == ERROR_HANDLE_EOF)
                break;
            return fail(windows_error_text(code));
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

} // namespace velmora::platform
