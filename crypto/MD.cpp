/*
 * Computes MD2, MD4 and MD5 digests from data that arrives in pieces of any length. A start sets
 * up the context, updates mix each full block into the state, and a finish pads, adds a checksum
 * or bit count, and turns 16 bytes into hex. MD2 sends all its input through MD2Byte, while MD4
 * and MD5 share their buffering and take the block transform as a parameter, which must stay the
 * same from first update to finish. A finish wipes the context, so a start must come before the
 * next message.
 */
#include "crypto/MD.h"

#include <cstring>

#include "base/endian.h"
#include "base/wipe.h"
#include "crypto/CryptoUtils.h"

namespace dk {
namespace {

// RFC 1319: the permutation of 0..255 built from the digits of pi.
// clang-format off
constexpr uint8_t PiSubst[256] = {
     41,  46,  67, 201, 162, 216, 124,   1,  61,  54,  84, 161, 236, 240,   6,  19,
     98, 167,   5, 243, 192, 199, 115, 140, 152, 147,  43, 217, 188,  76, 130, 202,
     30, 155,  87,  60, 253, 212, 224,  22, 103,  66, 111,  24, 138,  23, 229,  18,
    190,  78, 196, 214, 218, 158, 222,  73, 160, 251, 245, 142, 187,  47, 238, 122,
    169, 104, 121, 145,  21, 178,   7,  63, 148, 194,  16, 137,  11,  34,  95,  33,
    128, 127,  93, 154,  90, 144,  50,  39,  53,  62, 204, 231, 191, 247, 151,   3,
    255,  25,  48, 179,  72, 165, 181, 209, 215,  94, 146,  42, 172,  86, 170, 198,
     79, 184,  56, 210, 150, 164, 125, 182, 118, 252, 107, 226, 156, 116,   4, 241,
     69, 157, 112,  89, 100, 113, 135,  32, 134,  91, 207, 101, 230,  45, 168,   2,
     27,  96,  37, 173, 174, 176, 185, 246,  28,  70,  97, 105,  52,  64, 126,  15,
     85,  71, 163,  35, 221,  81, 175,  58, 195,  92, 249, 206, 186, 197, 234,  38,
     44,  83,  13, 110, 133,  40, 132,   9, 211, 223, 205, 244,  65, 129,  77,  82,
    106, 220,  55, 200, 108, 193, 171, 250,  36, 225, 123,   8,  12, 189, 177,  74,
    120, 136, 149, 139, 227,  99, 232, 109, 233, 203, 213, 254,  59,   0,  29,  57,
    242, 239, 183,  14, 102,  88, 208, 228, 166, 119, 114, 248, 235, 117,  75,  10,
     49,  68,  80, 180, 143, 237,  31,  26, 219, 153, 141,  51, 159,  17, 131,  20,
};
// clang-format on

void AppendHex(std::string& Text, const uint8_t* Digest)
{
    std::string Byte;
    for (int i = 0; i < 16; ++i) {
        HexDigits(2, Byte, Digest[i]);
        Text += Byte;
    }
}

// Takes one byte into the block and the running checksum; the sixteenth byte also mixes the block
// into the state, so no full block is ever left waiting.
void MD2Byte(MD2Context& C, uint8_t c)
{
    const uint8_t n = C.Count;
    C.X[16 + n] = c;
    C.X[32 + n] = uint8_t(C.X[n] ^ c);
    // Each checksum byte depends on the one before it, across block borders too, because Last is
    // not reset between blocks.
    C.Last = C.Checksum[n] ^= PiSubst[c ^ C.Last];
    C.Count = uint8_t((n + 1) & 15);
    if (C.Count == 0) {
        uint8_t t = 0;
        for (int j = 0; j < 18; ++j) {
            // t carries each changed byte into the next one and from one pass to the next, so the
            // order of the bytes matters.
            for (uint8_t& x : C.X) t = x ^= PiSubst[t];
            t = uint8_t(t + j);
        }
    }
}

}  // namespace

// ---- MD2 -------------------------------------------------------------------------

void MD2Start(MD2Context& Context) { std::memset(&Context, 0, sizeof Context); }

void MD2Update(MD2Context& Context, const void* Data, size_t Length)
{
    const auto* p = static_cast<const uint8_t*>(Data);
    for (size_t i = 0; i < Length; ++i) MD2Byte(Context, p[i]);
}

void MD2Finish(MD2Context& Context, std::string& Text)
{
    // Pad is 1 to 16 and is both the number of bytes and their value: 3 bytes in the block get 13
    // bytes of 13, and an empty block gets 16 of 16.
    const uint8_t Pad = uint8_t(16 - Context.Count);
    for (int i = 0; i < Pad; ++i) MD2Byte(Context, Pad);
    uint8_t Checksum[16];
    // MD2Byte changes the checksum while it takes bytes, so the values to append are copied first.
    std::memcpy(Checksum, Context.Checksum, 16);
    for (uint8_t c : Checksum) MD2Byte(Context, c);
    std::string Result;
    AppendHex(Result, Context.X);
    SecureWipe(Context);
    Text = std::move(Result);
}

// ---- MD4 and MD5 ---------------------------------------------------------------

namespace {

inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
inline uint32_t G4(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (x & z) | (y & z); }
inline uint32_t G5(uint32_t x, uint32_t y, uint32_t z) { return (x & z) | (y & ~z); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

void Decode(uint32_t (&x)[16], const uint8_t* Block)
{
    // Reads the words as little-endian whatever the processor's own byte order.
    for (int i = 0; i < 16; ++i) x[i] = Load32LE(Block + 4 * i);
}

}  // namespace

void MD4Transform(uint32_t State[4], const uint8_t Block[64])
{
    uint32_t x[16];
    Decode(x, Block);
    uint32_t a = State[0], b = State[1], c = State[2], d = State[3];

    static constexpr int S1[4] = {3, 7, 11, 19}, S2[4] = {3, 5, 9, 13}, S3[4] = {3, 9, 11, 15};
    static constexpr int Order3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    // Each step updates one of a, d, c, b in turn; rotate the roles after it.
    auto Step = [&](uint32_t f, uint32_t k, int s) {
        uint32_t t = RotateLeft(a + f + k, unsigned(s));
        // After four steps each variable is back in its own role, so the 16 steps of a round end
        // with the roles as they began.
        a = d, d = c, c = b, b = t;
    };
    for (int i = 0; i < 16; ++i) Step(F(b, c, d), x[i], S1[i & 3]);
    // The index walks the 4 by 4 words by column: 0, 4, 8, 12, then 1, 5 and so on.
    for (int i = 0; i < 16; ++i) Step(G4(b, c, d), x[(i & 3) * 4 + (i >> 2)] + 0x5A827999u, S2[i & 3]);
    for (int i = 0; i < 16; ++i) Step(H(b, c, d), x[Order3[i]] + 0x6ED9EBA1u, S3[i & 3]);

    // Adding the old state chains the blocks: each result depends on all blocks before it.
    State[0] += a, State[1] += b, State[2] += c, State[3] += d;
    SecureWipe(x);
}

void MD5Transform(uint32_t State[4], const uint8_t Block[64])
{
    // T[i] = floor(abs(sin(i + 1)) * 2^32), RFC 1321.
    static constexpr uint32_t T[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
    };
    static constexpr int S[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

    uint32_t x[16];
    Decode(x, Block);
    uint32_t a = State[0], b = State[1], c = State[2], d = State[3];
    for (int i = 0; i < 64; ++i) {
        const int Round = i >> 4;
        uint32_t f;
        int k;
        switch (Round) {
        // clang-format off
        case 0: f = F(b, c, d), k = i; break;
        // The word order steps by 5 from 1: i = 16, 17, 18, 19 gives 1, 6, 11, 0.
        case 1: f = G5(b, c, d), k = (5 * i + 1) & 15; break;
        // Steps by 3 from 5: i = 32 to 35 gives 5, 8, 11, 14.
        case 2: f = H(b, c, d), k = (3 * i + 5) & 15; break;
        // Steps by 7 from 0: i = 48 to 51 gives 0, 7, 14, 5.
        default: f = I(b, c, d), k = (7 * i) & 15; break;
            // clang-format on
        }
        // Unlike the MD4 step, this one adds b after the rotation.
        uint32_t t = b + RotateLeft(a + f + x[k] + T[i], unsigned(S[Round][i & 3]));
        a = d, d = c, c = b, b = t;
    }
    State[0] += a, State[1] += b, State[2] += c, State[3] += d;
    SecureWipe(x);
}

// Both algorithms begin with these four words. The zeroed bit count matters too, as MD4Update
// derives the buffer position from it.
void MD4Start(MD4Context& Context)
{
    std::memset(&Context, 0, sizeof Context);
    Context.State[0] = 0x67452301;
    Context.State[1] = 0xefcdab89;
    Context.State[2] = 0x98badcfe;
    Context.State[3] = 0x10325476;
}

void MD4Update(MD4Context& Context, const void* Data, size_t Length, MDTransform Transform)
{
    const auto* p = static_cast<const uint8_t*>(Data);
    // The fill of the buffer comes from the bit count, so it must be read before the count is
    // raised: 67 bytes are 536 bits and give position 3.
    size_t Pos = (Context.BitCount[0] >> 3) & 63;
    const uint32_t Low = Context.BitCount[0] + uint32_t(uint64_t(Length) << 3);
    // A sum smaller than before means the low word wrapped, so one is carried.
    if (Low < Context.BitCount[0]) ++Context.BitCount[1];
    Context.BitCount[0] = Low;
    // These are the bits of Length * 8 above the low word: 2^29 bytes add 0 there and 1 here.
    Context.BitCount[1] += uint32_t(uint64_t(Length) >> 29);

    size_t i = 0;
    const size_t Free = 64 - Pos;
    if (Length >= Free) {
        std::memcpy(Context.Buffer + Pos, p, Free);
        Transform(Context.State, Context.Buffer);
        // Whole blocks are read straight from the input. With Pos 3 and Length 130, 61 bytes fill
        // the buffer, one block runs from offset 61, and the last 5 bytes are kept.
        for (i = Free; i + 63 < Length; i += 64) Transform(Context.State, p + i);
        Pos = 0;
    }
    std::memcpy(Context.Buffer + Pos, p + i, Length - i);
}

void MD4Finish(MD4Context& Context, std::string& Text, MDTransform Transform)
{
    uint8_t Bits[8];
    // The length is saved before padding, because MD4Update counts the padding bytes as well.
    Store32LE(Bits, Context.BitCount[0]);
    Store32LE(Bits + 4, Context.BitCount[1]);
    static constexpr uint8_t Padding[64] = {0x80};
    const size_t Pos = (Context.BitCount[0] >> 3) & 63;
    // Fills up to byte 56 of a block, leaving 8 for the length: position 3 takes 53 bytes,
    // position 60 takes 60 and runs into another block. The amount is 1 to 64, so the 0x80 byte is
    // always added and Padding is long enough.
    MD4Update(Context, Padding, Pos < 56 ? 56 - Pos : 120 - Pos, Transform);
    // These 8 bytes complete the block, so the last transform runs here and State is final.
    MD4Update(Context, Bits, 8, Transform);

    uint8_t Digest[16];
    for (int i = 0; i < 4; ++i) Store32LE(Digest + 4 * i, Context.State[i]);
    SecureWipe(Context);
    std::string Result;
    AppendHex(Result, Digest);
    SecureWipe(Digest);
    Text = std::move(Result);
}

}  // namespace dk
