// Thirty candidate addresses for the website host, one of which takes the connection and never
// answers: `velmora call fix_github_probe` must end about one time limit (6 s) after it starts,
// with one thread for all the requests. The peer is curl's own parallel mode on the same thirty
// addresses. Each child process is sampled every millisecond for its threads and sockets.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "github_fix/probe_servers.h"
#include "helpers/silent_listener.h"
#include "helpers/temp_home.h"
#include "support/json.h"

// Measures how long velmora and curl take to probe thirty loopback addresses, and how many threads
// and sockets they use. main starts the HTTPS servers, the silent listener and a resolver that
// names all thirty, then sets the environment that the child processes inherit. In each round
// run_sampled runs first velmora, then curl, collecting output on one thread while polling /proc
// on another. The figures are only printed: a slow run doesn't change the exit code.
extern char** environ;

using namespace velmora::test;
using Clock = std::chrono::steady_clock;

namespace {

struct Sample {
    double seconds = 0;
    // Both peaks come from polling, so a burst shorter than the gap between two samples can be
    // missed.
    int peak_threads = 0;
    int peak_sockets = 0;
    // Also stays -1 when a signal ended the child.
    int exit_code = -1;
    std::string output;
};

// Counts a /proc folder's entries, or only those whose link target starts with "socket:". A folder
// that can't be opened counts as 0, which is normal when the child exits between two polls.
int count_entries(const std::string& folder, bool sockets_only)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    int n = 0;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        if (!sockets_only) {
            ++n;
            continue;
        }
        // readlink adds no terminator; the zeroed buffer and the byte held back supply it.
        char target[64] = {};
        auto link = folder + "/" + entry->d_name;
        if (::readlink(link.c_str(), target, sizeof target - 1) > 0 && std::string_view(target).starts_with("socket:"))
            ++n;
    }
    ::closedir(dir);
    return n;
}

Sample run_sampled(const std::vector<std::string>& argv)
{
    int out_pipe[2];
    if (::pipe(out_pipe) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
    // Standard error is dropped, so the captured output holds only what the child prints as its
    // answer.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    // These pointers refer to the caller's strings, which must live until the spawn; the list has
    // to end with a null.
    for (auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    Sample s;
    // Started before the spawn, so process start-up counts in the measured time.
    auto start = Clock::now();
    pid_t pid = 0;
    // Searches PATH, which is how plain "curl" is found. Passing environ hands the child the
    // overrides main has set.
    if (::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        throw std::runtime_error("cannot start " + argv[0]);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out_pipe[1]);
    // Reads while the child runs; otherwise a full pipe would block the child and the loop below
    // would never see it exit. The parent's write end is closed beforehand, since the reader gets
    // end of file only when no writer is left.
    std::thread reader([&] {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(out_pipe[0], buffer, sizeof buffer)) > 0)
            s.output.append(buffer, size_t(n));
    });
    auto proc = "/proc/" + std::to_string(pid);
    int status = 0;
    for (;;) {
        // Until this call reaps the child its id can't be reused, so the /proc paths can't come to
        // mean another process.
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        s.peak_threads = std::max(s.peak_threads, count_entries(proc + "/task", false));
        s.peak_sockets = std::max(s.peak_sockets, count_entries(proc + "/fd", true));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    s.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The reader appends to s.output, so it must finish before s is returned.
    reader.join();
    ::close(out_pipe[0]);
    s.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return s;
}

std::string address(int i) { return "127.0.0." + std::to_string(i); }

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s VELMORA_BINARY [ROUNDS]\n", argv[0]);
        return 2;
    }
    std::string velmora = argv[1];
    int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    constexpr int candidates = 30;
    constexpr int silent_index = 17;

    TempHome home;
    auto& certs = test_ca();
    std::vector<std::unique_ptr<TestServer>> servers;
    // Port 0 lets the system pick a free port. All the other candidates must then bind that same
    // number on their own addresses, because the probe is given a single port.
    servers.push_back(serve_at(address(1), 0, Tls::localhost, home_page(200)));
    int port = servers[0]->port();
    std::unique_ptr<SilentListener> silent;
    for (int i = 2; i <= candidates; ++i) {
        if (i == silent_index)
            silent = std::make_unique<SilentListener>(address(i), port);
        else
            servers.push_back(serve_at(address(i), port, Tls::localhost, home_page(200)));
    }
    // An answer in DNS JSON form: type 1 is an A record and status 0 means no error.
    velmora::Json records = velmora::Json::array();
    for (int i = 1; i <= candidates; ++i)
        records.push_back({{"type", 1}, {"data", address(i)}});
    std::string doh_body = velmora::dump_compact(velmora::Json{{"Status", 0}, {"Answer", records}});
    auto resolver = serve_at("127.0.0.1", 0, Tls::none, always(text_reply(200, doh_body, "text/html")));
    auto resolver_url = resolver->base_url();

    // These must be set before the first run_sampled, as a child gets its environment when it is
    // spawned. Both DOH variables lead to the one local resolver, and NO_PROXY keeps any proxy
    // configured on the machine out of the measurement.
    ScopedEnv ca("VELMORA_CA_FILE", certs.ca_file.string());
    ScopedEnv host("VELMORA_GITHUB_HOST", "localhost");
    ScopedEnv probe_port("VELMORA_PROBE_PORT", std::to_string(port));
    ScopedEnv ali("VELMORA_DOH_ALI", resolver_url + "/resolve");
    ScopedEnv tencent("VELMORA_DOH_TENCENT", resolver_url + "/dns-query");
    ScopedEnv no_proxy("NO_PROXY", "*");

    auto url = "https://localhost:" + std::to_string(port) + "/";
    // The limit of 100 exceeds the thirty requests, so none waits in a queue, and the immediate
    // option opens connections at once rather than waiting to share one.
    std::vector<std::string> curl = {"curl", "--silent", "--parallel", "--parallel-immediate", "--parallel-max", "100"};
    for (int i = 1; i <= candidates; ++i) {
        // --next starts a fresh set of per-request options, so the time limit, CA file and the
        // rest are repeated for each address.
        if (i > 1)
            curl.push_back("--next");
        for (std::string arg : {"--max-time", "6", "--cacert", certs.ca_file.c_str(), "--output", "/dev/null",
                 "--write-out", "%{response_code}\\n", "--connect-to"})
            curl.push_back(arg);
        // Sends the connection to one candidate while the URL, and so the name checked in the
        // certificate, remains localhost.
        curl.push_back("localhost:" + std::to_string(port) + ":" + address(i) + ":" + std::to_string(port));
        curl.push_back(url);
    }

    auto startup = run_sampled({velmora, "--version"});
    std::printf("probe benchmark: %d candidates, #%d silent, limit 6 s per request, %d rounds\n", candidates,
        silent_index, rounds);
    std::printf("process start-up (velmora --version): %.3f s\n\n", startup.seconds);
    std::printf(
        "%-8s %-6s %9s %9s %8s %8s %s\n", "round", "who", "wall s", "over 6 s", "threads", "sockets", "answers");
    double worst_over = 0, sum_v = 0, sum_c = 0;
    int threads_v = 0, threads_c = 0, sockets_v = 0, sockets_c = 0;
    for (int r = 1; r <= rounds; ++r) {
        auto v = run_sampled({velmora, "call", "fix_github_probe"});
        auto parsed = velmora::parse_json(v.output);
        // Output that doesn't parse, or isn't an array, counts as no answers found.
        size_t found = parsed && parsed->is_array() ? parsed->size() : 0;
        auto c = run_sampled(curl);
        size_t answered = 0;
        // Each request prints one status line, and one without a response prints 000. With 29
        // lines of 200 and one of 000 this counts 29.
        for (size_t at = 0; (at = c.output.find("200", at)) != std::string::npos; at += 3)
            ++answered;
        std::printf("%-8d %-6s %9.3f %8.0fms %8d %8d %zu of %d (exit %d)\n", r, "velmora", v.seconds,
            (v.seconds - 6) * 1000, v.peak_threads, v.peak_sockets, found, candidates, v.exit_code);
        std::printf("%-8d %-6s %9.3f %8.0fms %8d %8d %zu of %d\n", r, "curl", c.seconds, (c.seconds - 6) * 1000,
            c.peak_threads, c.peak_sockets, answered, candidates);
        // Starts from 0, so if every velmora run ends within 6 s the summary shows 0; a run of
        // 6.012 s gives 12 ms.
        worst_over = std::max(worst_over, v.seconds - 6);
        sum_v += v.seconds;
        sum_c += c.seconds;
        threads_v = std::max(threads_v, v.peak_threads);
        threads_c = std::max(threads_c, c.peak_threads);
        sockets_v = std::max(sockets_v, v.peak_sockets);
        sockets_c = std::max(sockets_c, c.peak_sockets);
    }
    // Both sums cover the same number of rounds, so their ratio equals that of the mean times.
    std::printf("\nvelmora/curl: wall %.3f, peak threads %d/%d, peak sockets %d/%d\n", sum_v / sum_c, threads_v,
        threads_c, sockets_v, sockets_c);
    std::printf("worst time past the 6 s limit: %.0f ms (of which process start-up about %.0f ms)\n", worst_over * 1000,
        startup.seconds * 1000);
    return 0;
}
