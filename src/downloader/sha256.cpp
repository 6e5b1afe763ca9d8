/*
 * Computes a SHA-256 step by step over an OpenSSL context that the object owns from construction
 * to destruction. The order is construct, any number of updates, then one finish; each OpenSSL
 * result is checked with VERIFY.
 */
#include "downloader/sha256.h"

#include <openssl/evp.h>

#include "base/result.h"

namespace velmora {

Sha256::Sha256() : m_context(EVP_MD_CTX_new())
{
    VERIFY(m_context != nullptr);
    VERIFY(EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr) == 1);
}

Sha256::~Sha256() { EVP_MD_CTX_free(m_context); }

void Sha256::update(std::span<const char> bytes)
{
    VERIFY(EVP_DigestUpdate(m_context, bytes.data(), bytes.size()) == 1);
}

std::string Sha256::finish()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    VERIFY(EVP_DigestFinal_ex(m_context, digest, &length) == 1);
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first, so the byte 0xA3 becomes "a3".
        text.push_back(hex[digest[i] >> 4]);
        text.push_back(hex[digest[i] & 0xF]);
    }
    return text;
}

} // namespace velmora
