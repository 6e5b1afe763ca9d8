#pragma once

// Loopback servers, a test CA, temporary folders and stand-in programs for the GitHub repair
// tests and its benchmark. Header-only: only *_test.cpp files are built into the test program.

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/process.h"

namespace velmora::repair_test {

// Sets or unsets one environment variable while it lives; puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value) : m_name(std::move(name))
    {
        if (const char* old = std::getenv(m_name.c_str()))
            m_previous = old;
        if (value)
            ::setenv(m_name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }
    ~ScopedEnv()
    {
        if (m_previous)
            ::setenv(m_name.c_str(), m_previous->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_previous;
};

inline std::filesystem::path make_temp_dir(const std::string& prefix)
{
    static std::mt19937_64 random{std::random_device{}()};
    static std::mutex lock;
    std::lock_guard guard(lock);
    for (;;) {
        auto path = std::filesystem::temp_directory_path() / (prefix + std::to_string(random()));
        if (std::filesystem::create_directory(path))
            return path;
    }
}

// A fresh folder, removed with its content at the end.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "velmora-ghfix-") : m_path(make_temp_dir(prefix)) { }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

inline void write_file(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

inline std::optional<std::string> read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// An executable shell script (a stand-in for a system program).
inline void write_script(const std::filesystem::path& path, const std::string& body)
{
    write_file(path, "#!/bin/sh\n" + body);
    std::filesystem::permissions(path,
        std::filesystem::perms::owner_all | std::filesystem::perms::group_read | std::filesystem::perms::group_exec
            | std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
}

// Every per-user folder (HOME, APPDATA, LOCALAPPDATA, WINEPREFIX, XDG_*) inside a temporary folder.
class TempHome {
public:
    TempHome()
    {
        auto r = m_dir.path().string();
        const char* names[][2] = {{"HOME", ""}, {"APPDATA", "/AppData/Roaming"}, {"LOCALAPPDATA", "/AppData/Local"},
            {"WINEPREFIX", "/.wine"}, {"XDG_DATA_HOME", "/.local/share"}, {"XDG_CONFIG_HOME", "/.config"},
            {"XDG_CACHE_HOME", "/.cache"}, {"XDG_STATE_HOME", "/.local/state"}};
        for (auto& [name, sub] : names)
            m_env.push_back(std::make_unique<ScopedEnv>(name, r + sub));
    }
    const std::filesystem::path& root() const { return m_dir.path(); }
    std::filesystem::path data_folder() const { return root() / "AppData" / "Roaming" / "Velmora"; }

private:
    TempDir m_dir{"velmora-home-"};
    std::vector<std::unique_ptr<ScopedEnv>> m_env;
};

// A test certificate authority and two server certificates signed by it, made once per test
// process with the openssl command: one for "localhost", one for another name only.
struct TestCertificates {
    std::filesystem::path ca_file;
    std::filesystem::path localhost_cert, localhost_key;
    std::filesystem::path other_cert, other_key;
};

inline void run_openssl(std::vector<std::string> args)
{
    args.insert(args.begin(), "openssl");
    auto run = platform::run_captured(args);
    if (!run || run->exit_code != 0)
        throw std::runtime_error("openssl " + args[1] + " failed");
}

inline const TestCertificates& test_certificates()
{
    struct Holder {
        TempDir dir{"velmora-ca-"};
        TestCertificates certs;
        Holder()
        {
            auto d = dir.path();
            auto key = (d / "ca.key").string();
            certs.ca_file = d / "ca.pem";
            // EC keys are made in milliseconds, unlike RSA ones.
            run_openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                "-keyout", key, "-out", certs.ca_file.string(), "-days", "3", "-subj", "/CN=Velmora Repair Test CA",
                "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
            auto issue = [&](const std::string& name, const std::string& names, int serial) {
                auto base = (d / name).string();
                write_file(base + ".ext",
                    "subjectAltName=" + names
                        + "\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                          "extendedKeyUsage=serverAuth\n");
                run_openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                    base + ".key", "-out", base + ".csr", "-subj", "/CN=" + name});
                run_openssl(
                    {"x509", "-req", "-in", base + ".csr", "-CA", certs.ca_file.string(), "-CAkey", key, "-set_serial",
                        std::to_string(serial), "-days", "3", "-extfile", base + ".ext", "-out", base + ".pem"});
            };
            issue("localhost", "DNS:localhost", 2);
            issue("elsewhere.test", "DNS:elsewhere.test", 3);
            certs.localhost_cert = d / "localhost.pem";
            certs.localhost_key = d / "localhost.key";
            certs.other_cert = d / "elsewhere.test.pem";
            certs.other_key = d / "elsewhere.test.key";
        }
    };
    static Holder holder;
    return holder.certs;
}

enum class Tls { none, localhost, other_name };

// A real server on one loopback address and port (0: any free port), answering every GET with
// `handler` on threads of its own until it is destroyed.
class LoopbackServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    LoopbackServer(const std::string& address, int port, Tls tls, Handler handler)
    {
        auto& certs = test_certificates();
        if (tls == Tls::localhost)
            m_server = std::make_unique<httplib::SSLServer>(certs.localhost_cert.c_str(), certs.localhost_key.c_str());
        else if (tls == Tls::other_name)
            m_server = std::make_unique<httplib::SSLServer>(certs.other_cert.c_str(), certs.other_key.c_str());
        else
            m_server = std::make_unique<httplib::Server>();
        if (!m_server->is_valid())
            throw std::runtime_error("test server cannot be set up");
        // Without it, Nagle's algorithm and delayed ACKs hold each answer back by about 40 ms.
        m_server->set_tcp_nodelay(true);
        // A few requests each: a small pool instead of one thread per processor.
        m_server->new_task_queue = [] { return new httplib::ThreadPool(4); };
        m_server->Get(".*", [this, handler](const httplib::Request& req, httplib::Response& res) {
            ++m_requests;
            handler(req, res);
        });
        if (port == 0)
            m_port = m_server->bind_to_any_port(address);
        else if (m_server->bind_to_port(address, port))
            m_port = port;
        if (m_port <= 0)
            throw std::runtime_error("test server cannot bind " + address + ":" + std::to_string(port));
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
        // stop() does nothing to a server that is not running yet, which would then block for ever.
        while (!m_server->is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LoopbackServer()
    {
        m_server->stop();
        m_thread.join();
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return m_port; }
    int requests() const { return m_requests; }

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    std::atomic<int> m_requests{0};
};

inline LoopbackServer::Handler answer(int status, std::string body = "<html>home</html>")
{
    return [status, body](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_content(body, "text/html");
    };
}

// A body that never ends: a block every 20 ms until the client goes away.
inline LoopbackServer::Handler endless_body()
{
    return [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/html", [](size_t, httplib::DataSink& sink) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return sink.write("<p>more</p>", 11);
        });
    };
}

// A TCP port that takes connections (the kernel's backlog) and never says a word.
class SilentListener {
public:
    SilentListener(const std::string& ipv4, int port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        ::inet_pton(AF_INET, ipv4.c_str(), &address.sin_addr);
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_fd, 64) != 0)
            throw std::runtime_error("cannot listen on " + ipv4);
    }
    ~SilentListener() { ::close(m_fd); }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

private:
    int m_fd = -1;
};

} // namespace velmora::repair_test
