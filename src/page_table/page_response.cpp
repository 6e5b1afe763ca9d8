#include "page_table/page_response.h"

#include "page_table/page_files.h"

namespace velmora::page {

namespace {

PageResponse make(int status, std::string reason, std::string_view content_type, std::string body)
{
    PageResponse response;
    response.status = status;
    response.reason = std::move(reason);
    response.headers = {
        {"Content-Type", std::string(content_type)},
        {"Content-Security-Policy", std::string(content_security_policy)},
        {"X-Content-Type-Options", "nosniff"},
        {"Cache-Control", "no-store"},
    };
    response.body = std::move(body);
    return response;
}

PageResponse plain(int status, std::string reason) { return make(status, reason, "text/plain; charset=utf-8", reason); }

} // namespace

PageResponse answer_page_request(std::string_view method, std::string_view path)
{
    if (method != "GET") {
        auto response = plain(405, "Method Not Allowed");
        response.headers.emplace_back("Allow", "GET");
        return response;
    }
    const PageFile* file = find_page_file(path);
    if (!file)
        return plain(404, "Not Found");
    auto body = inflate(*file);
    if (!body)
        return plain(500, "Internal Server Error");
    return make(200, "OK", content_type_for(file->path), std::move(*body));
}

} // namespace velmora::page
