#include "helpers/test_data.h"
#include "platform/sha256.h"

namespace velmora::test {

// Windows has no OpenSSL: the system's BCrypt through the program's hasher, which
// Sha256.MatchesThePublishedVectors holds to the published digests.
std::string sha256_hex(const std::string& bytes)
{
    platform::Sha256 digest;
    digest.update(bytes);
    return digest.finish();
}

} // namespace velmora::test
