/*
 * Gives tests temporary folders, whole-file reading and writing, and checks on the bad copies kept
 * beside a file. Failures surface differently: writing throws, reading returns nullopt, and
 * listing copies gives an empty map when the folder cannot be opened.
 */
#include "helpers/test_files.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace velmora::test {

TempFolder::TempFolder(const std::string& prefix) : m_path(make_temp_folder(prefix)) { }

TempFolder::~TempFolder()
{
    // Passing an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

void write_file(const std::filesystem::path& path, const std::string& bytes)
{
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::optional<std::string> read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    // In blocks: a character at a time, unoptimised and under a sanitizer, reading a test's
    // megabytes back took longer than making them.
    std::string out;
    char block[64 * 1024];
    // The last, short read fails but still has a count: 100000 bytes arrive as 65536, then 34464,
    // then 0, which ends the loop.
    while (in.read(block, sizeof block) || in.gcount() > 0)
        out.append(block, static_cast<size_t>(in.gcount()));
    return out;
}

void write_script(const std::filesystem::path& path, const std::string& body)
{
    write_file(path, "#!/bin/sh\n" + body);
    std::filesystem::permissions(path, std::filesystem::perms(0755));
}

std::map<std::string, std::string> kept_bad_copies(const std::filesystem::path& file)
{
    std::map<std::string, std::string> copies;
    std::error_code ec;
    for (auto& entry : std::filesystem::directory_iterator(file.parent_path(), ec)) {
        auto name = entry.path().filename().string();
        if (name.starts_with(file.filename().string() + ".bad-"))
            copies[name] = read_file(entry.path()).value_or("<unreadable>");
    }
    return copies;
}

bool is_bad_copy_stamp(const std::string& text)
{
    // Checks the shape only: "20240131-235959" passes, and so does "99999999-999999".
    if (text.size() != 15 || text[8] != '-')
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i != 8 && (text[i] < '0' || text[i] > '9'))
            return false;
    }
    return true;
}

} // namespace velmora::test
