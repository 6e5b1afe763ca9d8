#pragma once

#include <memory>

#include "helpers/test_ca.h"

namespace httplib {
class Server;
}

namespace velmora::test {

// An HTTPS server with `certificate`, over OpenSSL; the Windows build of the tests has none, so
// there it throws and HTTPS tests stay on Linux.
std::unique_ptr<httplib::Server> make_tls_server(const ServerCertificate& certificate);

} // namespace velmora::test
