/*
 * Makes a certificate authority once per process and issues server certificates from it on demand,
 * by running the openssl command. A function-local static builds the authority on first use. Each
 * set of names is then looked up in a map and signed only if it is new. The lock is held through
 * lookup and signing, so threads asking for the same names share one certificate.
 */
#include "helpers/test_ca.h"

#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "helpers/child_process.h"
#include "helpers/test_files.h"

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
    // Callers hold references into this map; std::map does not move its elements, so adding later
    // certificates leaves them valid.
    std::map<std::pair<std::vector<std::string>, CertificateNames>, ServerCertificate> issued;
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

} // namespace

const TestCa& test_ca() { return holder().ca; }

const ServerCertificate& server_certificate(const std::vector<std::string>& extra_names, CertificateNames names)
{
    auto& h = holder();
    std::lock_guard guard(h.lock);
    // The order of the names is part of the key: {a, b} and {b, a} get two certificates.
    auto key = std::make_pair(extra_names, names);
    if (auto it = h.issued.find(key); it != h.issued.end())
        return it->second;
    int serial = h.serial++;
    auto base = h.ca.folder / ("server" + std::to_string(serial));
    ServerCertificate cert{base.string() + ".pem", base.string() + ".key"};
    std::string csr = base.string() + ".csr";
    std::string ext = base.string() + ".ext";
    // With the extra name a.test, Loopback appends ",DNS:a.test" to the fixed names; otherwise the
    // list is just "DNS:a.test", with no leading comma.
    std::string alt_names = names == CertificateNames::Loopback ? "DNS:localhost,IP:127.0.0.1,IP:::1" : "";
    for (auto& name : extra_names)
        alt_names += (alt_names.empty() ? "DNS:" : ",DNS:") + name;
    std::string common_name = names == CertificateNames::Loopback || extra_names.empty() ? "localhost" : extra_names[0];
    // openssl x509 -req does not take extensions from the request by default, so they are handed
    // over in this file.
    write_file(ext,
        "subjectAltName=" + alt_names
            + "\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n");
    openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
        cert.key_file.string(), "-out", csr, "-subj", "/CN=" + common_name});
    // The first certificate is server1 with serial number 1001, so file names and serial numbers
    // run in step.
    openssl({"x509", "-req", "-in", csr, "-CA", h.ca.ca_file.string(), "-CAkey", h.ca.ca_key.string(), "-set_serial",
        std::to_string(serial + 1000), "-days", "3", "-extfile", ext, "-out", cert.cert_file.string()});
    return h.issued.emplace(key, std::move(cert)).first->second;
}

} // namespace velmora::test
