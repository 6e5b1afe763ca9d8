#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>

namespace velmora::platform {

// Incremental SHA-256: OpenSSL's EVP implementation on Linux (which uses the CPU's SHA
// instructions), the system's BCrypt on Windows.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::span<const char> bytes);
    // 64 lower-case hexadecimal digits; the digest cannot be updated afterwards.
    std::string finish();

private:
    std::array<unsigned char, 32> finish_digest();

    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace velmora::platform
