#pragma once

// The servers of the address-probe tests and their benchmark: one host name ("localhost") served
// on several loopback addresses that share one port, as the candidate addresses of one host.

#include <chrono>
#include <memory>
#include <string>

#include "helpers/test_server.h"

namespace velmora::test {

enum class Tls { none, localhost, other_name };

// A server on `address`:`port` (0: any free port) answering every path with `handler`; with
// Tls::other_name its certificate names another host only, so that TLS refuses it for localhost.
inline std::unique_ptr<TestServer> serve_at(const std::string& address, int port, Tls tls, Handler handler)
{
    ServerOptions options;
    options.bind_address = address;
    options.port = port;
    if (tls == Tls::other_name) {
        options.extra_names = {"elsewhere.test"};
        options.certificate_names = CertificateNames::OnlyExtra;
    }
    return std::make_unique<TestServer>(std::move(handler), tls == Tls::none ? Scheme::Http : Scheme::Https, options);
}

inline Handler home_page(int status) { return always(text_reply(status, "<html>home</html>", "text/html")); }

// A page that never ends: a block every 20 ms until the client goes away.
inline Handler endless_page() { return always(endless_reply("<p>more</p>", std::chrono::milliseconds(20))); }

} // namespace velmora::test
