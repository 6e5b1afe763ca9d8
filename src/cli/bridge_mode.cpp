#include "cli/bridge_mode.h"

#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>

#include "base/texts.h"
#include "cli/cli.h"
#include "cli/headless_env.h"
#include "cli/window_options.h"
#include "commands/bridge_protocol.h"

namespace velmora {

namespace {

std::mutex output_lock;

enum class LineRead { line, too_long, end };

// One line without its line break; a last line without one counts as a line too.
LineRead read_line(std::streambuf& in, std::string& line)
{
    line.clear();
    bool too_long = false;
    bool any = false;
    for (;;) {
        int c = in.sbumpc();
        if (c == std::char_traits<char>::eof())
            return !any ? LineRead::end : too_long ? LineRead::too_long : LineRead::line;
        any = true;
        if (c == '\n')
            return too_long ? LineRead::too_long : LineRead::line;
        if (line.size() < max_bridge_request)
            line.push_back(char(c));
        else
            too_long = true;
    }
}

void write_line(const Json& message)
{
    std::string line = dump_compact(message);
    std::lock_guard guard(output_lock);
    std::cout << line << std::endl;
}

// The count of requests in flight (read, not yet answered), for the drain at end of input.
class PendingAnswers {
public:
    void add()
    {
        std::lock_guard guard(m_lock);
        ++m_count;
    }
    void done()
    {
        std::lock_guard guard(m_lock);
        if (--m_count == 0)
            m_none.notify_all();
    }
    void wait_none()
    {
        std::unique_lock guard(m_lock);
        m_none.wait(guard, [&] { return m_count == 0; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_none;
    size_t m_count = 0;
};

} // namespace

int run_bridge_mode(int argc, char** argv)
{
    for (int i = 0; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << texts::cli_bridge_usage;
            return 0;
        }
    }
    if (argc > 0)
        return usage_error(unknown_argument_text(argv[0]));

    HeadlessRuntime runtime(
        [](std::string_view name, const Json& payload) { write_line(encode_bridge_event(name, payload)); });
    PendingAnswers pending;

    std::string line;
    for (LineRead read; (read = read_line(*std::cin.rdbuf(), line)) != LineRead::end;) {
        // A line past the limit was never held whole: it is refused like one that is not JSON.
        BridgeRequest request = read == LineRead::line ? decode_bridge_request(line) : BridgeRequest{};
        if (!request.valid) {
            write_line(encode_invalid_request(request.id));
            continue;
        }
        pending.add();
        dispatch(
            request.cmd, std::move(request.args), runtime.env, [id = std::move(request.id), &pending](Answer answer) {
                write_line(encode_bridge_reply(id, std::move(answer)));
                pending.done();
            });
    }
    // End of input is the window closing: the requests in flight are drained, then the process
    // ends here, abandoning running download jobs (their part files stay for a later resume)
    // before the runtime those detached jobs still use could be torn down.
    pending.wait_none();
    std::cout.flush();
    std::_Exit(0);
}

} // namespace velmora
