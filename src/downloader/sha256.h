#pragma once

#include <memory>
#include <span>
#include <string>

struct evp_md_ctx_st;

namespace velmora {

// Incremental SHA-256 (OpenSSL's EVP implementation, which uses the CPU's SHA instructions).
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
    evp_md_ctx_st* m_context;
};

} // namespace velmora
