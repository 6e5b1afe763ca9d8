/*
 * Checks the incremental SHA-256 against known digests, feeding the same text in pieces of
 * different sizes, since the result must depend on the bytes alone.
 */
#include <gtest/gtest.h>

#include "platform/sha256.h"

namespace velmora {
namespace {

// The last piece is cut to what is left. An empty text calls finish without any update, and piece
// must not be 0 or the loop would not advance.
std::string digest_of_pieces(const std::string& text, size_t piece)
{
    platform::Sha256 digest;
    for (size_t at = 0; at < text.size(); at += piece)
        digest.update(std::span<const char>(text).subspan(at, std::min(piece, text.size() - at)));
    return digest.finish();
}

// The published test vectors, fed whole and in pieces that cut across the 64-byte blocks.
TEST(Sha256, MatchesThePublishedVectors)
{
    // The 56-byte text leaves too little room in its block for the padding and length, which
    // forces a second one.
    struct Case {
        std::string text;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (auto& c : cases) {
        // 1 << 20 exceeds the longest text, so it goes in whole.
        for (size_t piece : {size_t(1) << 20, size_t(7), size_t(65)})
            EXPECT_EQ(digest_of_pieces(c.text, piece), c.digest) << c.text.size() << " bytes in pieces of " << piece;
    }
}

} // namespace
} // namespace velmora
