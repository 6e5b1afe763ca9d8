#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velmora::page {

// One file of the page build, compiled into the executable compressed with zlib.
struct PageFile {
    std::string_view path; // from the page's root: "/index.html", "/assets/app.js"
    std::string_view compressed;
    size_t size; // once inflated
};

// The generated table, sorted by path.
std::span<const PageFile> page_files();

// The file a request path names; "/" is the entry document. nullptr when there is none.
const PageFile* find_page_file(std::string_view path);

Result<std::string> inflate(const PageFile& file);

// The Content-Type a file is served with, chosen by its extension.
std::string_view content_type_for(std::string_view path);

} // namespace velmora::page
