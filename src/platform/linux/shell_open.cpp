#include "platform/shell_open.h"

#include <system_error>

#include "platform/process.h"

namespace velmora::platform {

namespace {

std::filesystem::path absolute_path(const std::filesystem::path& path)
{
    std::error_code ignored;
    auto out = std::filesystem::absolute(path, ignored);
    return out.empty() ? path : out.lexically_normal();
}

// A file URI with every byte outside the unreserved set percent-encoded, so it has no commas
// (dbus-send splits arrays at them) and no spaces.
std::string file_uri(const std::filesystem::path& path)
{
    const char* hex = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : path.string()) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
            || c == '_' || c == '~' || c == '/';
        if (plain) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace

Result<void> show_file_in_file_manager(const std::filesystem::path& file)
{
    auto path = absolute_path(file);
    if (find_program("dbus-send")) {
        auto shown = run_captured(std::vector<std::string>{"dbus-send", "--session", "--print-reply",
            "--reply-timeout=5000", "--dest=org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
            "org.freedesktop.FileManager1.ShowItems", "array:string:" + file_uri(path), "string:"});
        if (shown && shown->exit_code == 0)
            return {};
    }
    return open_folder_in_file_manager(path.parent_path());
}

Result<void> open_folder_in_file_manager(const std::filesystem::path& folder)
{
    // An absolute path never reads as an option of the handler.
    return start_detached({"xdg-open", absolute_path(folder).string()});
}

Result<void> open_web_link(const std::string& url) { return start_detached({"xdg-open", url}); }

} // namespace velmora::platform
