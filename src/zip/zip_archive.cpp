#include "zip/zip_archive.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <libdeflate.h>
#include <zip.h>

#include "platform/files.h"
#include "zip/zip_decoder.h"
#include "zip/zip_directory.h"
#include "zip/zip_names.h"
#include "zip/zip_safe_path.h"

namespace velmora::zip {

namespace {

// libzip's errors in the reader's words. Encryption is reported the same way whatever the scheme,
// since no entry is ever decrypted.
std::string libzip_error_text(zip_error_t* error)
{
    switch (zip_error_code_zip(error)) {
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
    case ZIP_ER_ENCRNOTSUPP:
        return reader_text::password_required;
    case ZIP_ER_COMPNOTSUPP:
        return reader_text::method_not_supported;
    case ZIP_ER_MEMORY:
        return reader_text::out_of_memory;
    default:
        return zip_error_strerror(error);
    }
}

// For calls that yield a bare code. The text is copied into a string before the error is finished,
// because the description may belong to the error object.
std::string libzip_error_text(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = libzip_error_text(&error);
    zip_error_fini(&error);
    return text;
}

constexpr uint16_t host_unix = 3;
constexpr uint16_t host_darwin = 19;
// Octal, tested against the Unix mode held in the upper half of the external attributes.
constexpr uint32_t owner_execute = 0100;
constexpr uint16_t flag_encrypted = 0x0001;
constexpr uint16_t flag_utf8_names = 0x0800;

// The archive's bytes through a second opening of libzip's own source; every read seeks first,
// as libzip's own reads do, so the shared position does not matter.
class SourceAccess final : public RandomAccess {
public:
    explicit SourceAccess(zip_source_t* source) : m_source(source) { }
    ~SourceAccess() override
    {
        if (m_open)
            zip_source_close(m_source);
    }
    SourceAccess(const SourceAccess&) = delete;
    SourceAccess& operator=(const SourceAccess&) = delete;

    Result<void> start()
    {
        // The open flag is set only after success, so the destructor closes exactly what was
        // opened here, even when the size query below fails.
        if (zip_source_open(m_source) < 0)
            return fail(libzip_error_text(zip_source_error(m_source)));
        m_open = true;
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_source_stat(m_source, &stat) < 0 || !(stat.valid & ZIP_STAT_SIZE))
            return fail(libzip_error_text(zip_source_error(m_source)));
        m_size = stat.size;
        return {};
    }

    uint64_t size() const override { return m_size; }

    Result<void> read_at(uint64_t offset, std::span<uint8_t> out) override
    {
        // Subtracting after the first test avoids the overflow that offset + out.size() could have
        // with a huge offset from a damaged directory.
        if (offset > m_size || m_size - offset < out.size())
            return fail(reader_text::inconsistent);
        if (zip_source_seek(m_source, static_cast<zip_int64_t>(offset), SEEK_SET) < 0)
            return fail(libzip_error_text(zip_source_error(m_source)));
        size_t done = 0;
        // libzip may deliver fewer bytes than asked for, so this repeats until the span is full;
        // an end before that is an error, never a short result.
        while (done < out.size()) {
            zip_int64_t count = zip_source_read(m_source, out.data() + done, out.size() - done);
            if (count < 0)
                return fail(libzip_error_text(zip_source_error(m_source)));
            if (count == 0)
                return fail(libzip_error_text(ZIP_ER_EOF));
            done += static_cast<size_t>(count);
        }
        return {};
    }

private:
    zip_source_t* m_source;
    uint64_t m_size = 0;
    bool m_open = false;
};

// The archive file's bytes for the entries' data: reads at any offset, from several threads at once.
class FileBytes final : public RandomAccess {
public:
    explicit FileBytes(platform::ReadOnlyFile file) : m_file(std::move(file)) { }
    uint64_t size() const override { return m_file.size(); }
    Result<void> read_at(uint64_t offset, std::span<uint8_t> out) override
    {
        // The file may return a short count at its end; callers of this interface expect a full
        // span or an error.
        if (TRY(m_file.read_at(offset, out)) != out.size())
            return fail(reader_text::premature_end);
        return {};
    }

private:
    platform::ReadOnlyFile m_file;
};

// The same for an archive held in memory.
class MemoryBytes final : public RandomAccess {
public:
    explicit MemoryBytes(std::span<const uint8_t> bytes) : m_bytes(bytes) { }
    uint64_t size() const override { return m_bytes.size(); }
    Result<void> read_at(uint64_t offset, std::span<uint8_t> out) override
    {
        if (offset > m_bytes.size() || m_bytes.size() - offset < out.size())
            return fail(reader_text::premature_end);
        std::memcpy(out.data(), m_bytes.data() + offset, out.size());
        return {};
    }

private:
    // Borrowed, not copied.
    std::span<const uint8_t> m_bytes;
};

// An entry's stored bytes, as the input of one of our decoders: what the file has of them, then
// "Premature end of file" if it ends first.
class RawEntrySource final : public ByteSource {
public:
    RawEntrySource(RandomAccess& bytes, uint64_t start, uint64_t length)
        : m_bytes(bytes), m_position(start), m_end(start + length)
    {
    }
    Result<size_t> read(std::span<uint8_t> out) override
    {
        // A read is limited by the caller's buffer, the entry's remaining bytes and the file's
        // remaining bytes. With 100 stored bytes starting at 950 in a file of 1000, the first
        // large read gives 50 and the next fails, as 50 are still owed. When nothing is owed, 0 is
        // the normal end.
        uint64_t left = m_end - m_position;
        uint64_t in_file = m_bytes.size() > m_position ? m_bytes.size() - m_position : 0;
        auto count = static_cast<size_t>(std::min<uint64_t>({out.size(), left, in_file}));
        if (count == 0 && left > 0 && !out.empty())
            return fail(reader_text::premature_end);
        TRY(m_bytes.read_at(m_position, out.first(count)));
        m_position += count;
        return count;
    }

private:
    RandomAccess& m_bytes;
    uint64_t m_position;
    uint64_t m_end;
};

} // namespace

// Everything an open archive keeps alive. It stays at one heap address when the Archive is moved,
// so the references that entry readers hold into it remain good.
struct Archive::Handle {
    zip_t* archive = nullptr; // reads the directory; the entries' data comes through `bytes`
    // Owned by this handle only until `archive` is set; from then on libzip owns it.
    zip_source_t* source = nullptr;
    std::unique_ptr<RandomAccess> bytes;
    // In the same order as the archive's entry list: one index serves both.
    std::vector<DirectoryRecord> records;
    ~Handle()
    {
        // Discarding the archive also frees its source, so freeing both would be a double free.
        // The source is freed alone when the archive could not be opened from it.
        if (archive)
            zip_discard(archive);
        else if (source)
            zip_source_free(source);
    }
};

// The decoding chain of one entry. The buffer refers to the raw source and the decoder to the
// buffer, so the members are declared in that order and destroyed in reverse; being on the heap,
// they keep their addresses when the reader is moved.
struct EntryReader::State {
    std::unique_ptr<RawEntrySource> raw;
    std::unique_ptr<InputBuffer> input;
    std::unique_ptr<Decoder> decoder;
    uint16_t method = 0;
    uint64_t size = 0;
    // Content bytes handed out so far, never more than `size`.
    uint64_t produced = 0;
    uint32_t expected_crc = 0;
    uint32_t crc = 0;
    // Set only once the size and the CRC have both been confirmed.
    bool ended = false;
};

Archive::Archive(std::unique_ptr<Handle> handle, std::vector<EntryInfo> entries)
    : m_handle(std::move(handle)), m_entries(std::move(entries))
{
}
// Defaulted here and not in the header, because destroying the handle needs its complete type.
Archive::Archive(Archive&&) noexcept = default;
Archive& Archive::operator=(Archive&&) noexcept = default;
Archive::~Archive() = default;

tl::expected<Archive, Archive::OpenError> Archive::open(const std::filesystem::path& path)
{
    // The C library's description of a failed opening, on every system alike.
    std::FILE* file = platform::open_file(path, platform::OpenMode::read);
    if (!file)
        return tl::unexpected(OpenError{FailedStep::open_file, std::strerror(errno)});
    // A second, independent opening for the entries' data; the first one goes to libzip. Until
    // libzip's source takes over the FILE, each failure path has to close it.
    auto bytes = platform::ReadOnlyFile::open(path);
    if (!bytes) {
        std::fclose(file);
        return tl::unexpected(OpenError{FailedStep::open_file, bytes.error().text});
    }
    auto handle = std::make_unique<Handle>();
    handle->bytes = std::make_unique<FileBytes>(std::move(*bytes));
    zip_error_t error;
    zip_error_init(&error);
    // Covers the whole file from offset 0. On success the source owns the FILE and closes it when
    // freed.
    handle->source = zip_source_filep_create(file, 0, -1, &error);
    if (!handle->source) {
        std::fclose(file);
        std::string text = libzip_error_text(&error);
        zip_error_fini(&error);
        return tl::unexpected(OpenError{FailedStep::open_file, text});
    }
    zip_error_fini(&error);
    return open_handle(std::move(handle));
}

tl::expected<Archive, Archive::OpenError> Archive::open_memory(std::span<const uint8_t> bytes)
{
    auto handle = std::make_unique<Handle>();
    handle->bytes = std::make_unique<MemoryBytes>(bytes);
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer, which stays the caller's.
    handle->source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!handle->source) {
        std::string text = libzip_error_text(&error);
        zip_error_fini(&error);
        return tl::unexpected(OpenError{FailedStep::read_directory, text});
    }
    zip_error_fini(&error);
    return open_handle(std::move(handle));
}

tl::expected<Archive, Archive::OpenError> Archive::open_handle(std::unique_ptr<Handle> handle)
{
    auto directory_error = [](std::string text) {
        return tl::unexpected(OpenError{FailedStep::read_directory, std::move(text)});
    };
    zip_error_t error;
    zip_error_init(&error);
    handle->archive = zip_open_from_source(handle->source, ZIP_RDONLY, &error);
    if (!handle->archive) {
        std::string text
            = has_encrypted_directory(*handle->bytes) ? reader_text::encrypted_directory : libzip_error_text(&error);
        zip_error_fini(&error);
        return directory_error(text);
    }
    zip_error_fini(&error);

    auto count = static_cast<uint64_t>(zip_get_num_entries(handle->archive, 0));
    CentralDirectory directory;
    {
        SourceAccess access(handle->source);
        if (auto started = access.start(); !started)
            return directory_error(started.error().text);
        auto walked = read_central_directory(access, count);
        if (!walked)
            return directory_error(walked.error().text);
        directory = std::move(*walked);
    }
    if (auto disjoint = check_entries_disjoint(directory); !disjoint)
        return directory_error(disjoint.error().text);

    std::vector<EntryInfo> entries;
    entries.reserve(directory.records.size());
    for (size_t i = 0; i < directory.records.size(); ++i) {
        const DirectoryRecord& record = directory.records[i];
        zip_stat_t stat;
        if (zip_stat_index(handle->archive, i, 0, &stat) < 0)
            return directory_error(libzip_error_text(zip_get_error(handle->archive)));
        // Both readings of the directory must describe the same entries.
        if (stat.size != record.size || stat.comp_size != record.compressed_size)
            return directory_error(reader_text::inconsistent);
        EntryInfo info;
        EntryNameFacts name{
            record.raw_name, (record.flags & flag_utf8_names) != 0, uint8_t(record.made_by >> 8), std::nullopt};
        if (record.unicode_path)
            name.unicode_path = *record.unicode_path;
        info.name = decode_entry_name(name);
        info.size = record.size;
        // MS-DOS tools mark a folder by its attribute alone, without the trailing separator.
        constexpr uint32_t dos_directory = 0x10;
        info.folder
            = is_folder_name(info.name) || ((record.external_attributes & dos_directory) != 0 && record.size == 0);
        info.method = stat.comp_method;
        info.encrypted = stat.encryption_method != ZIP_EM_NONE || (record.flags & flag_encrypted) != 0;
        uint16_t host = record.made_by >> 8;
        info.owner_executable
            = (host == host_unix || host == host_darwin) && ((record.external_attributes >> 16) & owner_execute) != 0;
        entries.push_back(std::move(info));
    }
    handle->records = std::move(directory.records);
    return Archive(std::move(handle), std::move(entries));
}

Result<EntryReader> Archive::open_entry(size_t index) const
{
    const EntryInfo& info = m_entries.at(index);
    if (info.encrypted)
        return fail(reader_text::password_required);
    // Every method is decoded by our own decoders, from the entry's stored bytes.
    if (!has_own_decoder(info.method))
        return fail(reader_text::method_not_supported);
    const DirectoryRecord& record = m_handle->records[index];
    uint64_t start = TRY(entry_data_offset(*m_handle->bytes, record));
    auto state = std::make_unique<EntryReader::State>();
    state->method = info.method;
    state->size = info.size;
    state->expected_crc = record.crc;
    state->raw = std::make_unique<RawEntrySource>(*m_handle->bytes, start, record.compressed_size);
    // A block of input as large as the stored bytes when they are fewer: most entries are small.
    constexpr uint64_t input_block = 128 * 1024;
    state->input = std::make_unique<InputBuffer>(
        *state->raw, static_cast<size_t>(std::clamp<uint64_t>(record.compressed_size, 64, input_block)));
    state->decoder = make_decoder(info.method, *state->input, info.size);
    return EntryReader(std::move(state));
}

EntryReader::EntryReader(std::unique_ptr<State> state) : m_state(std::move(state)) { }
EntryReader::EntryReader(EntryReader&&) noexcept = default;
EntryReader& EntryReader::operator=(EntryReader&&) noexcept = default;
EntryReader::~EntryReader() = default;

uint64_t EntryReader::memory()
{
    State& s = *m_state;
    // The first block of input, which the decoder reads first anyway; a failure to read it is
    // reported by the read that needs it.
    auto head = s.input->available();
    constexpr size_t head_size = 4096;
    // After a failed read the estimate is made from an empty head.
    auto bytes = head ? head->first(std::min(head->size(), head_size)) : std::span<const uint8_t>();
    return decoder_memory(s.method, bytes, s.size);
}

// Content and the final check come from separate calls: for a 10-byte entry and a 16-byte buffer
// the first call returns 10, and the second verifies and returns 0. A caller that stops after the
// last content byte has not had the CRC checked.
Result<size_t> EntryReader::read(std::span<uint8_t> out)
{
    State& s = *m_state;
    // Repeated calls after the end keep returning 0. An empty buffer also gives 0, but without any
    // check, so that result does not mean the entry is complete.
    if (s.ended || out.empty())
        return 0;
    uint64_t left = s.size - s.produced;
    if (left == 0) {
        // The stream must end exactly at the recorded size.
        uint8_t probe;
        // One byte more than recorded is enough to prove the sizes differ. An entry of recorded
        // size 0 comes here on its first read.
        if (TRY(s.decoder->read(std::span<uint8_t>(&probe, 1))) != 0)
            return fail(reader_text::size_mismatch);
        if (s.crc != s.expected_crc)
            return fail(reader_text::crc_error);
        s.ended = true;
        return 0;
    }
    // Capped at what is still owed, so `produced` cannot pass `size` and the subtraction above
    // cannot wrap.
    auto window = out.first(static_cast<size_t>(std::min<uint64_t>(out.size(), left)));
    size_t count = TRY(s.decoder->read(window));
    // The window is not empty here, so 0 means that the stream ended before the recorded size.
    if (count == 0)
        return fail(reader_text::size_mismatch);
    // libdeflate's CRC-32 folds with carry-less multiplication: about three times zlib's speed.
    s.crc = libdeflate_crc32(s.crc, window.data(), count);
    s.produced += count;
    return count;
}

} // namespace velmora::zip
