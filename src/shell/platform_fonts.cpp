#include "shell/platform_fonts.h"

#include <string>

#include "shell/app_origin.h"

namespace velmora::shell {

namespace {

// The page's own lists, less the families no Linux desktop has: Noto Sans CJK is the CJK face of
// the common distributions (Source Han Sans is the same design under its other name).
constexpr const char* platform_fonts = R"(:root {
  --platform-font: "Noto Sans CJK SC", "Source Han Sans SC", "Noto Sans SC", system-ui, sans-serif;
  --platform-mono: "DejaVu Sans Mono", ui-monospace, monospace;
})";

} // namespace

void add_platform_fonts(WebKitUserContentManager* content)
{
    std::string pattern = std::string(app_origin) + "*";
    const char* allow[] = {pattern.c_str(), nullptr};
    WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(
        platform_fonts, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_STYLE_LEVEL_USER, allow, nullptr);
    webkit_user_content_manager_add_style_sheet(content, sheet);
    webkit_user_style_sheet_unref(sheet);
}

} // namespace velmora::shell
