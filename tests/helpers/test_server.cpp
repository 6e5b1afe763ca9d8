#include "helpers/test_server.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <system_error>

#include "helpers/child_process.h"

namespace velmora::test {

namespace {

void openssl(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"openssl"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto run = run_program(argv);
    if (run.exit_code != 0)
        throw std::runtime_error("openssl " + args[0] + " failed: " + run.err);
}

// Removes the certificate folder when the test process ends.
struct CaHolder {
    TestCa ca;
    std::mutex lock;
    std::map<std::vector<std::string>, ServerCertificate> issued;
    int serial = 1;

    CaHolder()
    {
        ca.folder = make_temp_folder("velmora-ca-");
        ca.ca_file = ca.folder / "ca.pem";
        ca.ca_key = ca.folder / "ca.key";
        // EC keys: made in milliseconds, unlike RSA.
        openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
            ca.ca_key.string(), "-out", ca.ca_file.string(), "-days", "3", "-subj", "/CN=Velmora Test CA", "-addext",
            "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    }

    ~CaHolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(ca.folder, ignored);
    }
};

CaHolder& holder()
{
    static CaHolder instance;
    return instance;
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

} // namespace

const TestCa& test_ca() { return holder().ca; }

const ServerCertificate& server_certificate(const std::vector<std::string>& extra_names)
{
    auto& h = holder();
    std::lock_guard guard(h.lock);
    if (auto it = h.issued.find(extra_names); it != h.issued.end())
        return it->second;
    int serial = h.serial++;
    auto base = h.ca.folder / ("server" + std::to_string(serial));
    ServerCertificate cert{base.string() + ".pem", base.string() + ".key"};
    std::string csr = base.string() + ".csr";
    std::string ext = base.string() + ".ext";
    std::string names = "DNS:localhost,IP:127.0.0.1,IP:::1";
    for (auto& name : extra_names)
        names += ",DNS:" + name;
    write_file(ext,
        "subjectAltName=" + names
            + "\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n");
    openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
        cert.key_file.string(), "-out", csr, "-subj", "/CN=localhost"});
    openssl({"x509", "-req", "-in", csr, "-CA", h.ca.ca_file.string(), "-CAkey", h.ca.ca_key.string(), "-set_serial",
        std::to_string(serial + 1000), "-days", "3", "-extfile", ext, "-out", cert.cert_file.string()});
    return h.issued.emplace(extra_names, std::move(cert)).first->second;
}

std::string RecordedRequest::header(const std::string& name) const
{
    for (auto& [key, value] : headers) {
        if (lower(key) == lower(name))
            return value;
    }
    return "";
}

TestServer::TestServer(Scheme scheme, ServerOptions options) : m_scheme(scheme), m_options(std::move(options))
{
    if (m_scheme == Scheme::Https) {
        auto& cert = server_certificate(m_options.extra_names);
        m_server = std::make_unique<httplib::SSLServer>(cert.cert_file.c_str(), cert.key_file.c_str());
        if (m_options.trust_ca)
            m_ca_env.emplace("VELMORA_CA_FILE", test_ca().ca_file.string());
    } else {
        m_server = std::make_unique<httplib::Server>();
    }
    if (!m_server->is_valid())
        throw std::runtime_error("test server cannot be set up");
    // Without it a reused connection waits out the client's delayed ACK (about 40 ms) per answer.
    m_server->set_tcp_nodelay(true);
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
    m_server->Get(".*", handler);
    // The socket listens from here on: requests made before the thread runs wait in the backlog.
    m_port = m_server->bind_to_any_port(m_options.bind_address);
    if (m_port <= 0)
        throw std::runtime_error("test server cannot bind " + m_options.bind_address);
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() does nothing until the accept loop runs, so a server destroyed at once would hang.
    for (int i = 0; i < 5000 && !m_server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestServer::~TestServer()
{
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

void TestServer::handle(const httplib::Request& req, httplib::Response& res)
{
    Handler handler;
    {
        std::lock_guard guard(m_lock);
        m_requests.push_back(RecordedRequest{req.method, req.path, req.params, req.headers});
        if (auto it = m_routes.find(req.path); it != m_routes.end())
            handler = it->second;
    }
    if (!handler) {
        res.status = 404;
        res.set_content("not found", "text/plain");
        return;
    }
    handler(req, res);
}

void TestServer::on(const std::string& path, Handler handler)
{
    std::lock_guard guard(m_lock);
    m_routes[path] = std::move(handler);
}

void TestServer::reply(const std::string& path, int status, std::string body, std::string content_type)
{
    on(path,
        [status, body = std::move(body), content_type = std::move(content_type)](
            const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_content(body, content_type.c_str());
        });
}

void TestServer::redirect(const std::string& path, std::string location, int status)
{
    on(path, [status, location = std::move(location)](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_header("Location", location);
    });
}

void TestServer::remove(const std::string& path)
{
    std::lock_guard guard(m_lock);
    m_routes.erase(path);
}

std::string TestServer::base_url() const
{
    std::string scheme = m_scheme == Scheme::Https ? "https://" : "http://";
    std::string host = m_options.bind_address.find(':') != std::string::npos ? "[" + m_options.bind_address + "]"
                                                                             : m_options.bind_address;
    return scheme + host + ":" + std::to_string(m_port);
}

size_t TestServer::request_count() const
{
    std::lock_guard guard(m_lock);
    return m_requests.size();
}

size_t TestServer::request_count(const std::string& path) const
{
    std::lock_guard guard(m_lock);
    return size_t(std::count_if(m_requests.begin(), m_requests.end(), [&](auto& r) { return r.path == path; }));
}

std::vector<RecordedRequest> TestServer::requests() const
{
    std::lock_guard guard(m_lock);
    return m_requests;
}

void TestServer::clear_requests()
{
    std::lock_guard guard(m_lock);
    m_requests.clear();
}

void endless_body(httplib::Response& res)
{
    res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
        static const std::string block(16384, 'x');
        return sink.write(block.data(), block.size());
    });
}

void truncated_body(httplib::Response& res, size_t declared, size_t sent)
{
    res.set_content_provider(
        declared, "application/octet-stream", [sent](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset >= sent)
                return false; // drops the connection with the body unfinished
            std::string block(sent - offset, 'x');
            return sink.write(block.data(), block.size());
        });
}

void slow_body(httplib::Response& res, size_t size, size_t block, std::chrono::milliseconds pause)
{
    res.set_content_provider(
        size, "application/octet-stream", [block, pause](size_t, size_t length, httplib::DataSink& sink) {
            std::string bytes(std::min(block, length), 'x');
            if (!sink.write(bytes.data(), bytes.size()))
                return false;
            std::this_thread::sleep_for(pause);
            return true;
        });
}

} // namespace velmora::test
