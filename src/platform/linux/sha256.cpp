/*
 * Computes a SHA-256 digest piece by piece in one OpenSSL context: the constructor starts it,
 * update feeds it bytes in order, and finish_digest ends it.
 */
#include "platform/sha256.h"

#include <openssl/evp.h>

#include "base/result.h"

namespace velmora::platform {

struct Sha256::State {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
};

Sha256::Sha256() : m_state(std::make_unique<State>())
{
    VERIFY(m_state->context != nullptr);
    VERIFY(EVP_DigestInit_ex(m_state->context, EVP_sha256(), nullptr) == 1);
}

Sha256::~Sha256() { EVP_MD_CTX_free(m_state->context); }

void Sha256::update(std::span<const char> bytes)
{
    VERIFY(EVP_DigestUpdate(m_state->context, bytes.data(), bytes.size()) == 1);
}

std::array<unsigned char, 32> Sha256::finish_digest()
{
    std::array<unsigned char, 32> digest;
    unsigned int length = 0;
    // Finalizing ends the context, so another message needs a new object: only the constructor
    // initializes one.
    VERIFY(EVP_DigestFinal_ex(m_state->context, digest.data(), &length) == 1 && length == digest.size());
    return digest;
}

} // namespace velmora::platform
