#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velmora::test {

// A test certificate authority, made at test time with the openssl command (once per process, in
// a temporary folder removed at exit). Point VELMORA_CA_FILE at `ca_file` to make the program
// trust it (TestServer does that for its own life when it serves HTTPS).
struct TestCa {
    std::filesystem::path folder;
    std::filesystem::path ca_file; // PEM
    std::filesystem::path ca_key;
};
const TestCa& test_ca();

struct ServerCertificate {
    std::filesystem::path cert_file; // PEM, signed by test_ca()
    std::filesystem::path key_file;
};

enum class CertificateNames {
    Loopback, // "localhost", 127.0.0.1 and ::1, then the extra DNS names
    OnlyExtra, // the extra DNS names alone: what another host would show
};

// A server certificate for `extra_names` (DNS names) and, unless told otherwise, the loopback
// names, signed by the test CA. Made once per distinct request.
const ServerCertificate& server_certificate(
    const std::vector<std::string>& extra_names = {}, CertificateNames names = CertificateNames::Loopback);

} // namespace velmora::test
