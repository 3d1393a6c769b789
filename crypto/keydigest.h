// KeyDigest: turns a text of any length into up to 256 bytes of key material.
// The text is absorbed into a 2048-bit digest (seeded with the hex digits of
// pi) and into a 128-bit key state stirred after every eight bytes; at the end
// the key state keys MixCipher, a 128-bit Feistel cipher, which encrypts the
// digest block by block. The first N bytes of that are the result.
//
// Encrypted files depend on every bit of this: nothing here may change.
#pragma once

#include <cstdint>
#include <string>

namespace dk {

struct KeyDigestContext {
    int32_t DigestPos;  // 0..255: where the next byte enters Digest
    uint8_t Digest[256];
    int32_t KeyPos;        // 0..7: where the next byte enters KeyState
    uint8_t KeyState[16];  // words K0..K3, little-endian
};

struct MixCipherContext {
    bool Encrypt;
    int32_t Rounds;        // 4..16
    uint32_t SubKeys[32];  // pair i is (SubKeys[2i], SubKeys[2i+1])
};

// The application's entry point: KeyDigestOf over the text's bytes as stored.
void KeyFromText(uint8_t* Output, int32_t N, const std::string& Text);

void KeyDigestOf(uint8_t* Output, int32_t N, const void* Data, int32_t Length);
void KeyDigestInit(KeyDigestContext& Context);
void KeyDigestUpdate(KeyDigestContext& Context, const void* Data, int32_t Length);
// Writes min(256, N) bytes; nothing for N <= 0.
void KeyDigestFinal(KeyDigestContext& Context, uint8_t* Output, int32_t N);

void MixCipherInit(const uint8_t Key[16], MixCipherContext& Context, int32_t Rounds, bool Encrypt);
void MixCipherBlock(const MixCipherContext& Context, uint8_t Block[16]);

}  // namespace dk
