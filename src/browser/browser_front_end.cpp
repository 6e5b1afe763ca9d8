#include "browser/browser_front_end.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string_view>
#include <system_error>
#include <thread>

#include "base/text_fill.h"
#include "base/texts.h"
#include "browser/browser_options.h"
#include "browser/event_streams.h"
#include "browser/page_server.h"
#include "browser/remembered_port.h"
#include "cli/cli.h"
#include "cli/headless_env.h"
#include "cli/help_text.h"
#include "platform/app_browser.h"
#include "platform/files.h"
#include "platform/path_text.h"
#include "platform/random_bytes.h"
#include "platform/shell_open.h"
#include "settings/data_folders.h"

namespace velmora {

namespace {

using namespace std::chrono_literals;

// A reload closes the stream and opens the next within a second or two.
constexpr auto reload_grace = 10s;

// 256 random bits as 64 lower-case hex digits, new each run.
Result<std::string> make_token()
{
    std::array<unsigned char, 32> bytes{};
    TRY(platform::fill_random(bytes));
    std::string token;
    for (unsigned char byte : bytes) {
        token += "0123456789abcdef"[byte >> 4];
        token += "0123456789abcdef"[byte & 15];
    }
    return token;
}

// The remembered port while it is free; a new one when another program holds it.
Result<platform::LoopbackListener> listen_on(std::optional<uint16_t> asked)
{
    auto wanted = asked ? asked : browser::remembered_port();
    if (wanted) {
        bool in_use = false;
        auto listener = platform::LoopbackListener::listen(*wanted, &in_use);
        if (listener || !in_use) {
            if (listener && wanted != browser::remembered_port())
                browser::remember_port(listener->port());
            return listener;
        }
    }
    auto listener = platform::LoopbackListener::listen(0);
    if (!listener)
        return listener;
    if (wanted)
        std::cerr << fill(fill(texts::browser_port_taken, std::to_string(*wanted)), std::to_string(listener->port()))
                  << std::endl;
    browser::remember_port(listener->port());
    return listener;
}

// Edge, Chrome or Chromium as an app window the size of the window, with a profile of its own,
// watched; the default browser otherwise.
void open_page(const std::string& address, browser::EventStreams& streams)
{
    if (auto program = platform::find_app_browser()) {
        auto profile = data_dir() / "browser-profile";
        std::vector<std::string> argv
            = {platform::path_text(*program), "--app=" + address, "--user-data-dir=" + platform::path_text(profile),
                "--no-first-run", "--no-default-browser-check", "--window-size=1100,720"};
        if (auto started = platform::start_watched(argv)) {
            try {
                std::thread([process = std::move(*started), &streams] {
                    process->wait();
                    streams.browser_ended();
                }).detach();
            } catch (const std::system_error&) {
            }
            return;
        }
    }
    if (!platform::open_web_link(address))
        platform::show_message("Velmora", fill(texts::browser_not_found, address));
}

} // namespace

int run_browser_front_end(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << program_help();
            return 0;
        }
    }
    auto options = parse_browser_options(argc, argv);
    if (!options)
        return usage_error(options.error().text);

    auto token = make_token();
    auto listener = token ? listen_on(options->port) : tl::unexpected(token.error());
    if (!listener) {
        platform::show_message("Velmora", std::string(texts::startup_failed) + ": " + listener.error().text);
        return 1;
    }
    std::string address = "http://127.0.0.1:" + std::to_string(listener->port()) + "/#token=" + *token;

    // Lives to the process's end, with the server and the runtime that use it.
    static browser::EventStreams streams;
    static HeadlessRuntime runtime([](std::string_view name, const Json& payload) { streams.publish(name, payload); });
    static browser::PageServer server(std::move(*listener), *token, runtime.env, streams);
    if (auto started = server.start(); !started) {
        platform::show_message("Velmora", std::string(texts::startup_failed) + ": " + started.error().text);
        return 1;
    }

    std::cout << address << std::endl;
    if (options->address_file) {
        if (auto written
            = platform::replace_private_file(platform::path_from_utf8(*options->address_file), address + "\n");
            !written) {
            std::cerr << texts::write_file_failed << written.error().text << std::endl;
            return 1;
        }
    }
    if (options->open)
        open_page(address, streams);

    streams.wait_until_page_gone(reload_grace);
    std::fflush(nullptr);
    std::_Exit(0); // running downloads are abandoned, as when the window closes
}

} // namespace velmora
