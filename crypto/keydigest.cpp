/*
 * Derives key bytes from a byte string in three stages over one KeyDigestContext: KeyDigestInit
 * sets the start state, KeyDigestUpdate folds bytes in, and KeyDigestFinal pads, encrypts and
 * copies out. KeyDigestInit must come first and KeyDigestUpdate may follow any number of times;
 * KeyDigestFinal alters the context, so the next digest has to start from KeyDigestInit again. The
 * cipher half stands alone: MixCipherInit expands a 16-byte key into subkeys, and MixCipherBlock
 * transforms 16 bytes in place with them.
 */
#include "crypto/keydigest.h"

#include <algorithm>
#include <cstring>

#include "base/endian.h"
#include "base/wipe.h"

namespace dk {
namespace {

// The first 2048 bits of the fractional part of pi, in hexadecimal.
// clang-format off
constexpr uint8_t KeyDigestSeed[256] = {
    0x24, 0x3F, 0x6A, 0x88, 0x85, 0xA3, 0x08, 0xD3, 0x13, 0x19, 0x8A, 0x2E, 0x03, 0x70, 0x73, 0x44,
    0xA4, 0x09, 0x38, 0x22, 0x29, 0x9F, 0x31, 0xD0, 0x08, 0x2E, 0xFA, 0x98, 0xEC, 0x4E, 0x6C, 0x89,
    0x45, 0x28, 0x21, 0xE6, 0x38, 0xD0, 0x13, 0x77, 0xBE, 0x54, 0x66, 0xCF, 0x34, 0xE9, 0x0C, 0x6C,
    0xC0, 0xAC, 0x29, 0xB7, 0xC9, 0x7C, 0x50, 0xDD, 0x3F, 0x84, 0xD5, 0xB5, 0xB5, 0x47, 0x09, 0x17,
    0x92, 0x16, 0xD5, 0xD9, 0x89, 0x79, 0xFB, 0x1B, 0xD1, 0x31, 0x0B, 0xA6, 0x98, 0xDF, 0xB5, 0xAC,
    0x2F, 0xFD, 0x72, 0xDB, 0xD0, 0x1A, 0xDF, 0xB7, 0xB8, 0xE1, 0xAF, 0xED, 0x6A, 0x26, 0x7E, 0x96,
    0xBA, 0x7C, 0x90, 0x45, 0xF1, 0x2C, 0x7F, 0x99, 0x24, 0xA1, 0x99, 0x47, 0xB3, 0x91, 0x6C, 0xF7,
    0x08, 0x01, 0xF2, 0xE2, 0x85, 0x8E, 0xFC, 0x16, 0x63, 0x69, 0x20, 0xD8, 0x71, 0x57, 0x4E, 0x69,
    0xA4, 0x58, 0xFE, 0xA3, 0xF4, 0x93, 0x3D, 0x7E, 0x0D, 0x95, 0x74, 0x8F, 0x72, 0x8E, 0xB6, 0x58,
    0x71, 0x8B, 0xCD, 0x58, 0x82, 0x15, 0x4A, 0xEE, 0x7B, 0x54, 0xA4, 0x1D, 0xC2, 0x5A, 0x59, 0xB5,
    0x9C, 0x30, 0xD5, 0x39, 0x2A, 0xF2, 0x60, 0x13, 0xC5, 0xD1, 0xB0, 0x23, 0x28, 0x60, 0x85, 0xF0,
    0xCA, 0x41, 0x79, 0x18, 0xB8, 0xDB, 0x38, 0xEF, 0x8E, 0x79, 0xDC, 0xB0, 0x60, 0x3A, 0x18, 0x0E,
    0x6C, 0x9E, 0x0E, 0x8B, 0xB0, 0x1E, 0x8A, 0x3E, 0xD7, 0x15, 0x77, 0xC1, 0xBD, 0x31, 0x4B, 0x27,
    0x78, 0xAF, 0x2F, 0xDA, 0x55, 0x60, 0x5C, 0x60, 0xE6, 0x55, 0x25, 0xF3, 0xAA, 0x55, 0xAB, 0x94,
    0x57, 0x48, 0x98, 0x62, 0x63, 0xE8, 0x14, 0x40, 0x55, 0xCA, 0x39, 0x6A, 0x2A, 0xAB, 0x10, 0xB6,
    0xB4, 0xCC, 0x5C, 0x34, 0x11, 0x41, 0xE8, 0xCE, 0xA1, 0x54, 0x86, 0xAF, 0x7C, 0x72, 0xE9, 0x93,
};
// clang-format on

constexpr uint32_t MixCipherSalts[4] = {0x55555555, 0xAAAAAAAA, 0x33333333, 0xCCCCCCCC};
// The leading 1 marks where the input ended, so a text and the same text followed by zero bytes
// close differently.
constexpr uint8_t KeyDigestPad[8] = {0x01, 0, 0, 0, 0, 0, 0, 0};
constexpr int32_t KeyDigestRounds = 8;

// The four-word mixing step. Line 7 shifts s, not r: that is how it is.
inline void Mix4(uint32_t& p, uint32_t& q, uint32_t& r, uint32_t& s)
{
    // clang-format off
    p += s; s += p; p ^= p >> 7;
    q += p; p += q; q ^= q << 13;
    r += q; q += r; r ^= r >> 17;
    s += r; r += s; s ^= s << 9;
    p += s; s += p; p ^= p >> 3;
    q += p; p += q; q ^= q << 7;
    r += q; q += r; r ^= s >> 15;
    s += r; r += s; s ^= s << 11;
    // clang-format on
}

// The eight-word mixing step of the subkey set-up.
inline void Mix8(uint32_t (&x)[8])
{
    // The names are references into x, so every step below writes the caller's array, and each
    // line works on the results of the lines before it.
    auto& [a, b, c, d, e, f, g, h] = x;
    // clang-format off
    a ^= b << 11; d += a; b += c;
    b ^= c >> 2;  e += b; c += d;
    c ^= d << 8;  f += c; d += e;
    d ^= e >> 16; g += d; e += f;
    e ^= f << 10; h += e; f += g;
    f ^= g >> 4;  a += f; g += h;
    g ^= h << 8;  b += g; h += a;
    h ^= a >> 9;  c += h; a += b;
    // clang-format on
}

// Words go in as (K3, K2, K1, K0) and come out in forward order.
void StirKeyState(uint8_t* KeyState)
{
    // New input enters only the first eight bytes, K0 and K1. Through the reversal these go in as
    // s and r and come out in the last two words, so the next eight bytes meet the words that came
    // from K3 and K2.
    uint32_t p = Load32LE(KeyState + 12), q = Load32LE(KeyState + 8);
    uint32_t r = Load32LE(KeyState + 4), s = Load32LE(KeyState);
    for (int i = 0; i < 4; ++i) Mix4(p, q, r, s);
    Store32LE(KeyState, p);
    Store32LE(KeyState + 4, q);
    Store32LE(KeyState + 8, r);
    Store32LE(KeyState + 12, s);
}

}  // namespace

void KeyDigestInit(KeyDigestContext& Context)
{
    Context.DigestPos = 0;
    std::memcpy(Context.Digest, KeyDigestSeed, sizeof Context.Digest);
    Context.KeyPos = 0;
    for (int i = 0; i < 4; ++i) Store32LE(Context.KeyState + 4 * i, 0x55555555);
}

void KeyDigestUpdate(KeyDigestContext& Context, const void* Data, int32_t Length)
{
    // Both positions live in the context, so the way the input is cut into calls does not matter:
    // 5 bytes and then 6 give the same state as 11 at once, with one stir and KeyPos at 3.
    const auto* x = static_cast<const uint8_t*>(Data);
    for (int32_t i = 0; i < Length; ++i) {
        Context.Digest[Context.DigestPos] ^= x[i];
        // Byte 256 of the input lands on Digest[0] again, XORed over byte 0.
        Context.DigestPos = (Context.DigestPos + 1) & 255;
        Context.KeyState[Context.KeyPos] ^= x[i];
        if (++Context.KeyPos == 8) {
            StirKeyState(Context.KeyState);
            Context.KeyPos = 0;
        }
    }
}

void KeyDigestFinal(KeyDigestContext& Context, uint8_t* Output, int32_t N)
{
    // Adds one to eight bytes, so KeyPos returns to 0 and the last step is a stir. With KeyPos at
    // 3 it adds 01 and four zeros; with KeyPos at 0, the whole pad. The pad enters Digest as well,
    // so this must come before both the key state and the digest are used.
    KeyDigestUpdate(Context, KeyDigestPad, 8 - Context.KeyPos);

    MixCipherContext Mix;
    // Declared after the object it wipes, so it is destroyed first, while that object still
    // exists. The caller's Context is not wiped here.
    WipeOnExit WipeMix(Mix);
    MixCipherInit(Context.KeyState, Mix, KeyDigestRounds, true);

    uint8_t Encrypted[256];
    WipeOnExit WipeEncrypted(Encrypted);
    std::memcpy(Encrypted, Context.Digest, sizeof Encrypted);
    for (int b = 0; b < 16; ++b) MixCipherBlock(Mix, Encrypted + 16 * b);

    // The test keeps a negative N from becoming a huge size_t. A smaller N gives a prefix of the
    // result for a larger one; beyond 256, the rest of Output is left untouched.
    if (N > 0) std::memcpy(Output, Encrypted, size_t(std::min(N, 256)));
}

void KeyDigestOf(uint8_t* Output, int32_t N, const void* Data, int32_t Length)
{
    KeyDigestContext Context;
    WipeOnExit Wipe(Context);
    KeyDigestInit(Context);
    KeyDigestUpdate(Context, Data, Length);
    KeyDigestFinal(Context, Output, N);
}

void KeyFromText(uint8_t* Output, int32_t N, const std::string& Text)
{
    // Zero bytes inside the text count, because the length comes from size(). The cap keeps the
    // cast to int32_t from overflowing.
    KeyDigestOf(Output, N, Text.data(), int32_t(std::min<size_t>(Text.size(), INT32_MAX)));
}

void MixCipherInit(const uint8_t Key[16], MixCipherContext& Context, int32_t Rounds, bool Encrypt)
{
    Context.Encrypt = Encrypt;
    // Each round takes two subkeys and SubKeys holds 32, so 16 rounds is the limit; a request for
    // 20 runs 16.
    Context.Rounds = std::clamp(Rounds, 4, 16);
    const uint32_t k0 = Load32LE(Key), k1 = Load32LE(Key + 4), k2 = Load32LE(Key + 8), k3 = Load32LE(Key + 12);
    for (int j = 0; j < 4; ++j) {
        const uint32_t salt = MixCipherSalts[j];
        // Each pass starts afresh from the key words and its own salt, and yields the subkeys of
        // four rounds.
        uint32_t x[8] = {k0, salt, k1, salt, k2, salt, k3, salt};
        for (int i = 0; i < 8; ++i) Mix8(x);
        std::copy(x, x + 8, Context.SubKeys + 8 * j);
        SecureWipe(x);
    }
    if (!Encrypt) {
        // Decryption is the same rounds with the subkey pairs reversed. Only the pairs in use may
        // be swapped: with 8 rounds, 0 with 7, 1 with 6, 2 with 5 and 3 with 4.
        for (int i = 0, j = Context.Rounds - 1; i < j; ++i, --j) {
            std::swap(Context.SubKeys[2 * i], Context.SubKeys[2 * j]);
            std::swap(Context.SubKeys[2 * i + 1], Context.SubKeys[2 * j + 1]);
        }
    }
}

void MixCipherBlock(const MixCipherContext& Context, uint8_t Block[16])
{
    uint32_t x0 = Load32LE(Block), x1 = Load32LE(Block + 4);
    uint32_t x2 = Load32LE(Block + 8), x3 = Load32LE(Block + 12);
    for (int i = 0; i < Context.Rounds; ++i) {
        uint32_t p = x0, q = Context.SubKeys[2 * i], r = x1, s = Context.SubKeys[2 * i + 1];
        Mix4(p, q, r, s);
        std::swap(p, r);
        std::swap(q, s);
        Mix4(p, q, r, s);
        // The mixed words are only XORed into the other half, so the round can be undone without
        // inverting Mix4.
        const uint32_t y0 = p ^ x2 ^ q, y1 = r ^ x3 ^ s;
        x2 = x0, x3 = x1;
        x0 = y0, x1 = y1;
    }
    // The halves go out exchanged, which undoes the last round's swap and lets the same function
    // decrypt with reversed subkeys.
    Store32LE(Block, x2);
    Store32LE(Block + 4, x3);
    Store32LE(Block + 8, x0);
    Store32LE(Block + 12, x1);
}

}  // namespace dk
