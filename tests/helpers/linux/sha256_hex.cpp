/*
 * Hashes the bytes with OpenSSL's one-shot digest and writes each byte as two lowercase hex
 * digits, high half first, so 0xAF becomes "af" and the 32 bytes become 64 characters.
 */
#include <openssl/evp.h>

#include "helpers/test_data.h"

namespace velmora::test {

std::string sha256_hex(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text.push_back(hex[digest[i] >> 4]);
        text.push_back(hex[digest[i] & 0xF]);
    }
    return text;
}

} // namespace velmora::test
