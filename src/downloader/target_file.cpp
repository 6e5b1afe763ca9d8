#include "downloader/target_file.h"

#include <cerrno>
#include <memory>
#include <system_error>

#include "base/texts.h"
#include "platform/files.h"

namespace velmora {

namespace {

constexpr size_t read_block_size = 1 << 20;

Error last_error() { return platform::system_error(errno); }

} // namespace

Result<TargetFile> TargetFile::open(const std::filesystem::path& path, Mode mode)
{
    // Opening a FIFO for writing waits for a reader, forever and beyond any cancel.
    std::error_code ec;
    auto status = std::filesystem::status(path, ec);
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        return fail(texts::not_regular_file, error_of_kind(ErrorKind::file));
    std::FILE* file
        = platform::open_file(path, mode == Mode::append ? platform::OpenMode::append : platform::OpenMode::replace);
    if (!file)
        return fail(last_error());
    std::setvbuf(file, nullptr, _IONBF, 0);
    return TargetFile(file);
}

Result<void> TargetFile::write(std::span<const char> bytes)
{
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size())
        return fail(errno ? last_error() : Error{"short write", error_of_kind(ErrorKind::file)});
    return {};
}

void TargetFile::close()
{
    // A moved-from or already closed object holds null, so closing twice does nothing.
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
}

Result<void> hash_file(const std::filesystem::path& path, platform::Sha256& digest, const std::atomic<bool>* stop)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        platform::open_file(path, platform::OpenMode::read), std::fclose);
    if (!file)
        return fail(last_error());
    auto buffer = std::make_unique<char[]>(read_block_size);
    for (;;) {
        if (stop && stop->load())
            return fail("stopped", error_of_kind(ErrorKind::cancelled));
        size_t n = std::fread(buffer.get(), 1, read_block_size, file.get());
        digest.update(std::span<const char>(buffer.get(), n));
        if (n < read_block_size) {
            if (std::ferror(file.get()))
                return fail(last_error());
            return {};
        }
    }
}

} // namespace velmora
