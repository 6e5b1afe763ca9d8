#include "platform/sha256.h"

#include <algorithm>
#include <windows.h>

#include <bcrypt.h>

#include "base/result.h"

namespace velmora::platform {

namespace {

bool succeeded(NTSTATUS status) { return status >= 0; }

// One provider for the whole process: opening one is slow, and hashes made from it may run on
// any thread.
BCRYPT_ALG_HANDLE sha256_provider()
{
    static BCRYPT_ALG_HANDLE provider = [] {
        BCRYPT_ALG_HANDLE handle = nullptr;
        VERIFY(succeeded(BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0)));
        return handle;
    }();
    return provider;
}

} // namespace

struct Sha256::State {
    BCRYPT_HASH_HANDLE hash = nullptr;
};

Sha256::Sha256() : m_state(std::make_unique<State>())
{
    // No object buffer: the system keeps the hash state itself.
    VERIFY(succeeded(BCryptCreateHash(sha256_provider(), &m_state->hash, nullptr, 0, nullptr, 0, 0)));
}

Sha256::~Sha256() { BCryptDestroyHash(m_state->hash); }

void Sha256::update(std::span<const char> bytes)
{
    // BCryptHashData takes at most 4 GiB less one byte per call.
    while (!bytes.empty()) {
        ULONG chunk = ULONG(std::min<size_t>(bytes.size(), 1u << 30));
        auto* data = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data()));
        VERIFY(succeeded(BCryptHashData(m_state->hash, data, chunk, 0)));
        bytes = bytes.subspan(chunk);
    }
}

std::array<unsigned char, 32> Sha256::finish_digest()
{
    std::array<unsigned char, 32> digest;
    VERIFY(succeeded(BCryptFinishHash(m_state->hash, digest.data(), ULONG(digest.size()), 0)));
    return digest;
}

} // namespace velmora::platform
