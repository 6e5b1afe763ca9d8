/*
 * Builds an HTTPS server from the certificate and key files; binding and listening are left to the
 * caller.
 */
#include "helpers/tls_server.h"

#include <httplib.h>

namespace velmora::test {

std::unique_ptr<httplib::Server> make_tls_server(const ServerCertificate& certificate)
{
    return std::make_unique<httplib::SSLServer>(certificate.cert_file.c_str(), certificate.key_file.c_str());
}

} // namespace velmora::test
