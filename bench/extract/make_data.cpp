// Makes the extraction benchmark's input: the files (five large ones of 1 GiB in all, and 20,000
// small ones of 4-16 KiB), and the Zstandard and XZ archives (no peer tool writes the first, and
// 7z writes XZ entries slowly), compressed on every core.
//
//   velmora_bench_data files DIR             writes DIR/large and DIR/small
//   velmora_bench_data zstd|xz DIR OUT.zip   packs the files under DIR (names relative to DIR)

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

namespace fs = std::filesystem;

namespace {

// Writes deterministic text files, or packs a directory into a ZIP whose records it lays out
// itself. In files mode each thread has its own text and size generators, seeded from its number,
// so contents don't depend on how threads are scheduled. In archive mode workers claim files
// through an atomic counter and fill slots of a vector sized beforehand. Once they are joined, one
// thread writes the entries in sorted path order while building the central directory, which has
// to follow them with their offsets.
struct Random {
    uint64_t state;
    // Xorshift step: a zero state would stay zero for good, so seeds must be nonzero. TextMaker
    // sets the lowest bit for this, and the size generators add 1.
    uint64_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
};

// Text that compresses about as well as source code or logs: words from a fixed vocabulary,
// numbers and punctuation, in lines of varying length.
class TextMaker {
public:
    explicit TextMaker(uint64_t seed) : m_random{seed | 1}
    {
        // The vocabulary has its own fixed seed, so all makers share the same 4096 words whatever
        // their seed. Words are 2 to 10 letters long.
        Random vocabulary{0x9E3779B97F4A7C15ull};
        for (int i = 0; i < 4096; ++i) {
            std::string word;
            size_t length = 2 + vocabulary.next() % 9;
            for (size_t j = 0; j < length; ++j)
                word += static_cast<char>('a' + vocabulary.next() % 26);
            m_words.push_back(word);
        }
    }

    // Appends words until size is reached, then cuts the excess. One round adds at most 16 bytes
    // (10 letters, 5 digits, a space), so the 64 spare bytes prevent reallocation. The generator
    // keeps running between calls, so a file's text depends on the calls before it.
    std::string make(size_t size)
    {
        std::string out;
        out.reserve(size + 64);
        while (out.size() < size) {
            // One draw feeds the whole round from separate bits: 0-23 the word, 24-27 the
            // separator, 32 and up the number. The product of two 12-bit values is scaled back to
            // 12 bits: 2048 and 1024 give index 512, and the largest pair gives 4094, inside the
            // vocabulary.
            uint64_t r = m_random.next();
            // Zipf-like: small indexes are far more frequent.
            size_t index = static_cast<size_t>((r & 0xFFF) * ((r >> 12) & 0xFFF) >> 12);
            out += m_words[index];
            switch ((r >> 24) % 16) {
            case 0:
                out += '\n';
                break;
            case 1:
                out += std::to_string((r >> 32) % 100000);
                out += ' ';
                break;
            case 2:
                out += ", ";
                break;
            default:
                out += ' ';
            }
        }
        out.resize(size);
        return out;
    }

private:
    Random m_random;
    std::vector<std::string> m_words;
};

void write(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

int make_files(const fs::path& dir)
{
    const size_t large_total = size_t{1} << 30;
    std::vector<std::thread> threads;
    for (int i = 0; i < 5; ++i) {
        threads.emplace_back([&, i] {
            TextMaker maker(1000 + static_cast<uint64_t>(i));
            // 1 GiB doesn't divide by five: four parts get 214748364 bytes and the last takes the
            // remaining 4 as well.
            size_t size = large_total / 5 + (i == 4 ? large_total % 5 : 0);
            write(dir / "large" / ("part" + std::to_string(i + 1) + ".dat"), maker.make(size));
        });
    }
    for (int t = 0; t < 10; ++t) {
        threads.emplace_back([&, t] {
            TextMaker maker(77 + static_cast<uint64_t>(t));
            Random sizes{static_cast<uint64_t>(t) * 2654435761u + 1};
            // Threads stride by ten, 2000 files each. As 100 is a multiple of 10, thread t writes
            // only to folders whose number ends in t, so no two threads share one.
            for (int i = t; i < 20000; i += 10) {
                // The remainder runs from 0 to 12288, giving 4096 to 16384 bytes inclusive.
                size_t size = 4096 + sizes.next() % (12 * 1024 + 1);
                write(dir / "small" / ("folder" + std::to_string(i % 100)) / ("file" + std::to_string(i) + ".txt"),
                    maker.make(size));
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    return 0;
}

void put16(std::string& out, uint32_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
// Low half first, as ZIP is little-endian: 0x04034b50 comes out as the bytes 50 4b 03 04.
void put32(std::string& out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// One finished entry: data holds the compressed bytes, while crc and size describe the original
// content.
struct Packed {
    std::string name;
    std::string data;
    uint32_t crc = 0;
    uint64_t size = 0;
};

int make_archive(const fs::path& dir, const fs::path& out_path, uint16_t method)
{
    std::vector<fs::path> files;
    for (const auto& item : fs::recursive_directory_iterator(dir))
        if (item.is_regular_file())
            files.push_back(item.path());
    // Directory iteration has no defined order; sorting keeps the entry order the same from run to
    // run.
    std::sort(files.begin(), files.end());

    // Sized before the workers start and never grown, so each can fill its own slot without a
    // lock.
    std::vector<Packed> packed(files.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t) {
        threads.emplace_back([&] {
            // The increment hands out each index once; a worker stops at its first index past the
            // end.
            for (size_t i; (i = next++) < files.size();) {
                std::ifstream in(files[i], std::ios::binary);
                std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                Packed& p = packed[i];
                p.name = fs::relative(files[i], dir).generic_string();
                p.size = content.size();
                // zlib takes a 32-bit length here; larger content is rejected by the size check
                // before its entry is written.
                p.crc = static_cast<uint32_t>(
                    crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
                if (method == 93) {
                    // Room for the worst case first, then a cut to the length actually produced;
                    // the XZ branch does the same.
                    p.data.resize(ZSTD_compressBound(content.size()));
                    p.data.resize(ZSTD_compress(p.data.data(), p.data.size(), content.data(), content.size(), 3));
                } else {
                    p.data.resize(lzma_stream_buffer_bound(content.size()));
                    size_t written = 0;
                    lzma_easy_buffer_encode(3, LZMA_CHECK_CRC64, nullptr,
                        reinterpret_cast<const uint8_t*>(content.data()), content.size(),
                        reinterpret_cast<uint8_t*>(p.data.data()), &written, p.data.size());
                    p.data.resize(written);
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();

    std::ofstream out(out_path, std::ios::binary);
    std::string directory;
    uint64_t offset = 0;
    for (const auto& p : packed) {
        // Offsets and sizes go into 32-bit fields, and no ZIP64 records are written.
        if (offset > 0xFFFFFFFF || p.size > 0xFFFFFFFF) {
            std::cerr << "velmora_bench_data: archive too large for this writer\n";
            return 1;
        }
        std::string header;
        put32(header, 0x04034b50);
        put16(header, 63);
        // No flags: CRC and sizes are already known, so they stand in the header and no data
        // descriptor follows.
        put16(header, 0);
        put16(header, method);
        put32(header, 0);
        put32(header, p.crc);
        put32(header, static_cast<uint32_t>(p.data.size()));
        put32(header, static_cast<uint32_t>(p.size));
        put16(header, static_cast<uint32_t>(p.name.size()));
        put16(header, 0);
        header += p.name;
        out << header << p.data;

        put32(directory, 0x02014b50);
        // The high byte 3 marks a Unix host, which is what lets readers take the file mode from
        // the external attributes below; the low byte is version 6.3.
        put16(directory, 0x033F);
        put16(directory, 63);
        put16(directory, 0);
        put16(directory, method);
        put32(directory, 0);
        put32(directory, p.crc);
        put32(directory, static_cast<uint32_t>(p.data.size()));
        put32(directory, static_cast<uint32_t>(p.size));
        put16(directory, static_cast<uint32_t>(p.name.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        // The upper 16 bits hold the Unix mode: a regular file, rw-r--r--.
        put32(directory, 0100644u << 16);
        put32(directory, static_cast<uint32_t>(offset));
        directory += p.name;
        // Advanced only after the directory record has stored where this entry's local header
        // starts. After the last entry it is the start of the central directory.
        offset += header.size() + p.data.size();
    }
    std::string end;
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    put16(end, static_cast<uint32_t>(std::min<size_t>(packed.size(), 0xFFFF)));
    put16(end, static_cast<uint32_t>(std::min<size_t>(packed.size(), 0xFFFF)));
    put32(end, static_cast<uint32_t>(directory.size()));
    put32(end, static_cast<uint32_t>(offset));
    put16(end, 0);
    out << directory << end;
    return out ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "files" && argc == 3)
        return make_files(argv[2]);
    if ((mode == "zstd" || mode == "xz") && argc == 4)
        return make_archive(argv[2], argv[3], mode == "zstd" ? 93 : 95);
    std::cerr << "usage: velmora_bench_data files DIR | zstd|xz DIR OUT.zip\n";
    return 2;
}
