#include "helpers/tls_server.h"

#include <stdexcept>

#include <httplib.h>

namespace velmora::test {

std::unique_ptr<httplib::Server> make_tls_server(const ServerCertificate&)
{
    throw std::runtime_error("HTTPS test servers need OpenSSL, which the Windows build of the tests has not");
}

} // namespace velmora::test
