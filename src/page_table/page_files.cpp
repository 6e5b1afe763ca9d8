#include "page_table/page_files.h"

#include <algorithm>
#include <array>
#include <utility>

#include <zlib.h>

namespace velmora::page {

const PageFile* find_page_file(std::string_view path)
{
    if (path == "/")
        path = "/index.html";
    auto files = page_files();
    auto it = std::lower_bound(
        files.begin(), files.end(), path, [](const PageFile& file, std::string_view key) { return file.path < key; });
    if (it == files.end() || it->path != path)
        return nullptr;
    return &*it;
}

Result<std::string> inflate(const PageFile& file)
{
    std::string out(file.size, '\0');
    uLongf length = static_cast<uLongf>(file.size);
    int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
        reinterpret_cast<const Bytef*>(file.compressed.data()), static_cast<uLong>(file.compressed.size()));
    if (rc != Z_OK)
        return fail(std::string("cannot inflate ") + std::string(file.path) + ": " + zError(rc));
    if (length != file.size)
        return fail(std::string("cannot inflate ") + std::string(file.path) + ": wrong length");
    return out;
}

std::string_view content_type_for(std::string_view path)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> types{{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".txt", "text/plain; charset=utf-8"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".svg", "image/svg+xml"},
        {".webp", "image/webp"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
    }};
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
        std::string extension(path.substr(dot));
        std::transform(extension.begin(), extension.end(), extension.begin(),
            [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); });
        for (auto& [ext, type] : types)
            if (ext == extension)
                return type;
    }
    return "application/octet-stream";
}

} // namespace velmora::page
