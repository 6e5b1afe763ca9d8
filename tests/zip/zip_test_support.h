#pragma once

// Helpers shared by the ZIP and extraction tests: a work folder, the committed fixtures, archives
// made by Python's zipfile or 7z at test time, and a small writer for archives whose content a
// test makes at run time (other methods' streams, lying sizes, sparse ZIP64).

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "helpers/child_process.h"
#include "helpers/temp_home.h"
#include "helpers/test_data.h"
#include "zip/zip_decoder.h"

namespace velmora::ziptest {

namespace fs = std::filesystem;

// A work folder inside a temporary home: every per-user folder points there meanwhile.
class TempDir {
public:
    TempDir() : m_path(m_home.root() / "work") { fs::create_directories(m_path); }
    const fs::path& path() const { return m_path; }
    fs::path operator/(const std::string& name) const { return m_path / name; }

private:
    test::TempHome m_home;
    fs::path m_path;
};

// Compressed bytes in memory, handed to an InputBuffer as a file's would be.
class MemorySource final : public zip::ByteSource {
public:
    explicit MemorySource(const std::string& bytes) : m_bytes(bytes) { }
    Result<size_t> read(std::span<uint8_t> out) override
    {
        size_t count = std::min(out.size(), m_bytes.size() - m_pos);
        std::memcpy(out.data(), m_bytes.data() + m_pos, count);
        m_pos += count;
        return count;
    }

private:
    const std::string& m_bytes;
    size_t m_pos = 0;
};

// A committed archive of tests/zip/fixtures; make_fixtures.py there says what each one shows.
inline fs::path fixture(const std::string& name)
{
    return fs::path(VELMORA_SOURCE_DIR) / "tests" / "zip" / "fixtures" / name;
}

// Runs a shell command line made only of fixed text and quoted paths of this test; true on exit 0.
inline bool run(const std::string& command) { return test::run_program({"sh", "-c", command}).exit_code == 0; }

inline std::string quoted(const fs::path& path)
{
    std::string out = "'";
    for (char c : path.string())
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Writes `script` (Python, with the archive path as sys.argv[1]) and runs it.
inline bool python_archive(const fs::path& archive, const std::string& script)
{
    fs::path file = archive.string() + ".py";
    test::write_file(file, "import sys, zipfile\n" + script);
    return test::run_program({"python3", file.string(), archive.string()}).exit_code == 0;
}

inline uint32_t crc_of(const std::string& bytes)
{
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// A minimal ZIP writer: each entry's stored bytes and header fields are given as they should
// appear, so a test can state exactly what a hostile or unusual archive holds.
class ZipWriter {
public:
    struct Entry {
        std::string name;
        std::string data; // the bytes stored in the archive (already compressed)
        uint16_t method = 0;
        uint16_t flags = 0;
        uint32_t crc = 0;
        uint64_t size = 0;
        uint16_t made_by = 0x031E; // Unix, version 3.0
        uint32_t external_attributes = 0100644u << 16;
        uint64_t hole = 0; // zero bytes appended to the data without writing them (sparse)
        bool zip64 = false;
    };

    static Entry stored(std::string name, std::string content)
    {
        Entry entry;
        entry.name = std::move(name);
        entry.crc = crc_of(content);
        entry.size = content.size();
        entry.data = std::move(content);
        return entry;
    }

    void add(Entry entry) { m_entries.push_back(std::move(entry)); }
    Entry& entry(size_t index) { return m_entries[index]; }

    void write(const fs::path& path) const
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        std::vector<uint64_t> offsets;
        for (const auto& e : m_entries) {
            offsets.push_back(static_cast<uint64_t>(out.tellp()));
            uint64_t compressed = e.data.size() + e.hole;
            std::string extra;
            if (e.zip64) {
                put16(extra, 1);
                put16(extra, 16);
                put64(extra, e.size);
                put64(extra, compressed);
            }
            std::string header;
            put32(header, 0x04034b50);
            put16(header, e.zip64 ? 45 : 20);
            put16(header, e.flags);
            put16(header, e.method);
            put32(header, 0);
            put32(header, e.crc);
            put32(header, e.zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(compressed));
            put32(header, e.zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(e.size));
            put16(header, static_cast<uint16_t>(e.name.size()));
            put16(header, static_cast<uint16_t>(extra.size()));
            header += e.name + extra;
            out.write(header.data(), static_cast<std::streamsize>(header.size()));
            out.write(e.data.data(), static_cast<std::streamsize>(e.data.size()));
            if (e.hole > 0)
                out.seekp(static_cast<std::streamoff>(e.hole), std::ios::cur);
        }
        uint64_t directory_offset = static_cast<uint64_t>(out.tellp());
        bool zip64_end = directory_offset > 0xFFFFFFFF;
        std::string directory;
        for (size_t i = 0; i < m_entries.size(); ++i) {
            const auto& e = m_entries[i];
            uint64_t offset = offsets[i];
            uint64_t compressed = e.data.size() + e.hole;
            bool big_offset = offset > 0xFFFFFFFF;
            std::string extra;
            if (e.zip64 || big_offset) {
                put16(extra, 1);
                put16(extra, static_cast<uint16_t>((e.zip64 ? 16 : 0) + (big_offset ? 8 : 0)));
                if (e.zip64) {
                    put64(extra, e.size);
                    put64(extra, compressed);
                }
                if (big_offset)
                    put64(extra, offset);
            }
            put32(directory, 0x02014b50);
            put16(directory, e.made_by);
            put16(directory, e.zip64 || big_offset ? 45 : 20);
            put16(directory, e.flags);
            put16(directory, e.method);
            put32(directory, 0);
            put32(directory, e.crc);
            put32(directory, e.zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(compressed));
            put32(directory, e.zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(e.size));
            put16(directory, static_cast<uint16_t>(e.name.size()));
            put16(directory, static_cast<uint16_t>(extra.size()));
            put16(directory, 0);
            put16(directory, 0);
            put16(directory, 0);
            put32(directory, e.external_attributes);
            put32(directory, big_offset ? 0xFFFFFFFF : static_cast<uint32_t>(offset));
            directory += e.name + extra;
        }
        std::string end;
        if (zip64_end) {
            uint64_t record_offset = directory_offset + directory.size();
            put32(end, 0x06064b50);
            put64(end, 44);
            put16(end, 45);
            put16(end, 45);
            put32(end, 0);
            put32(end, 0);
            put64(end, m_entries.size());
            put64(end, m_entries.size());
            put64(end, directory.size());
            put64(end, directory_offset);
            put32(end, 0x07064b50);
            put32(end, 0);
            put64(end, record_offset);
            put32(end, 1);
        }
        put32(end, 0x06054b50);
        put16(end, 0);
        put16(end, 0);
        put16(end, zip64_end ? 0xFFFF : static_cast<uint16_t>(m_entries.size()));
        put16(end, zip64_end ? 0xFFFF : static_cast<uint16_t>(m_entries.size()));
        put32(end, static_cast<uint32_t>(directory.size()));
        put32(end, zip64_end ? 0xFFFFFFFF : static_cast<uint32_t>(directory_offset));
        put16(end, 0);
        out.write(directory.data(), static_cast<std::streamsize>(directory.size()));
        out.write(end.data(), static_cast<std::streamsize>(end.size()));
    }

private:
    static void put16(std::string& out, uint16_t v)
    {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>(v >> 8);
    }
    static void put32(std::string& out, uint32_t v)
    {
        put16(out, static_cast<uint16_t>(v & 0xFFFF));
        put16(out, static_cast<uint16_t>(v >> 16));
    }
    static void put64(std::string& out, uint64_t v)
    {
        put32(out, static_cast<uint32_t>(v & 0xFFFFFFFF));
        put32(out, static_cast<uint32_t>(v >> 32));
    }

    std::vector<Entry> m_entries;
};

} // namespace velmora::ziptest
