/*
 * Spells the 32-byte result of finish_digest as text, high half of each byte first: 0xA5 becomes
 * "a5".
 */
#include "platform/sha256.h"

namespace velmora::platform {

std::string Sha256::finish()
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(64);
    for (unsigned char byte : finish_digest()) {
        text.push_back(hex[byte >> 4]);
        text.push_back(hex[byte & 0xF]);
    }
    return text;
}

} // namespace velmora::platform
