#pragma once

#include <cstddef>
#include <string>

namespace velmora::test {

// Deterministic bytes of the given size (not compressible into a pattern a bug could hide in).
std::string test_bytes(size_t size, unsigned seed = 1);

// Deterministic content that compresses like real files but is not a trivial repetition.
std::string sample_content(size_t size, unsigned seed);

// SHA-256 of `bytes` as lower-case hexadecimal, by OpenSSL rather than the program's own hasher
// (on Windows, which has no OpenSSL, by the program's).
std::string sha256_hex(const std::string& bytes);

} // namespace velmora::test
