#include "browser/browser_options.h"

#include <charconv>
#include <string_view>

#include "base/text_fill.h"
#include "base/texts.h"
#include "cli/window_options.h"

namespace velmora {

namespace {

// "--name VALUE" or "--name=VALUE"; false when `arg` is another argument.
bool take_value(std::string_view name, int& i, int argc, char** argv, std::optional<std::string>& value)
{
    std::string_view arg = argv[i];
    if (arg == name) {
        if (i + 1 < argc && argv[i + 1][0] != '\0')
            value = argv[++i];
        else
            value = std::string();
        return true;
    }
    if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
        value = std::string(arg.substr(name.size() + 1));
        return true;
    }
    return false;
}

} // namespace

bool asks_for_browser(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--browser")
            return true;
    }
    return false;
}

Result<BrowserOptions> parse_browser_options(int argc, char** argv)
{
    BrowserOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::optional<std::string> value;
        if (arg == "--browser")
            continue;
        if (arg == "--no-open") {
            options.open = false;
        } else if (take_value("--port", i, argc, argv, value)) {
            if (value->empty())
                return fail(fill(fill(texts::cli_missing_value, "--port"), "N"));
            unsigned number = 0;
            auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), number);
            if (error != std::errc() || end != value->data() + value->size() || number < 1 || number > 65535)
                return fail(std::string(texts::browser_bad_port) + *value);
            options.port = uint16_t(number);
        } else if (take_value("--address-file", i, argc, argv, value)) {
            if (value->empty())
                return fail(fill(fill(texts::cli_missing_value, "--address-file"), "FILE"));
            options.address_file = *value;
        } else {
            return fail(unknown_argument_text(arg));
        }
    }
    return options;
}

} // namespace velmora
