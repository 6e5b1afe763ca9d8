#include <gtest/gtest.h>

#include <cerrno>

#include "base/error_cause.h"
#include "net/curl_errors.h"
#include "platform/files.h"

namespace velmora::test {

TEST(ErrorKinds, EachForeignErrorMapsToOneKind)
{
    struct Case {
        CURLcode code;
        ErrorKind kind;
        NetworkCause cause;
    } cases[] = {
        {CURLE_COULDNT_RESOLVE_HOST, ErrorKind::network, NetworkCause::name_lookup},
        {CURLE_COULDNT_CONNECT, ErrorKind::network, NetworkCause::refused},
        {CURLE_OPERATION_TIMEDOUT, ErrorKind::network, NetworkCause::timeout},
        {CURLE_PEER_FAILED_VERIFICATION, ErrorKind::network, NetworkCause::tls},
        {CURLE_RECV_ERROR, ErrorKind::network, NetworkCause::reset},
        {CURLE_TOO_MANY_REDIRECTS, ErrorKind::network, NetworkCause::other},
        {CURLE_WEIRD_SERVER_REPLY, ErrorKind::server, NetworkCause::other},
        {CURLE_OUT_OF_MEMORY, ErrorKind::internal, NetworkCause::other},
    };
    for (auto& c : cases) {
        auto cause = net::curl_error_cause(c.code);
        EXPECT_EQ(cause.kind, c.kind) << "code " << int(c.code);
        EXPECT_EQ(cause.network, c.cause) << "code " << int(c.code);
    }
    // A full disk is told apart from every other file error, whatever the system's words.
    EXPECT_EQ(platform::system_error(ENOSPC).kind(), ErrorKind::disk_full);
    EXPECT_EQ(platform::system_error(EACCES).kind(), ErrorKind::file);
    EXPECT_EQ(file_error_cause(std::make_error_code(std::errc::no_space_on_device)).kind, ErrorKind::disk_full);
}

} // namespace velmora::test
