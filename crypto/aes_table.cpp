// The portable AES path. An encryption round is four look-ups in tables that
// combine the S-box with one column of MixColumns, and three XORs per column;
// a decryption round applies InvMixColumns through four tables of raw-byte
// products and then the inverse S-box. State words are little-endian, so a
// column's row 0 is its low byte. The tables are computed at compile time
// from the field arithmetic of FIPS-197.
//
// The look-ups are indexed by bytes of the state and of the key, so which
// cache lines they touch depends on the data: this path is not constant-time.
// It is used only where the processor has no AES instructions (the stream
// operations take AES-NI or VAES wherever they are available, see aes.cpp).
// The key schedules' look-ups (SubByte, InvMixColumns) run on every
// processor, once per key.
#include <array>
#include <cstring>

#include "base/endian.h"
#include "crypto/aes_paths.h"

namespace dk::aes {
namespace {

constexpr uint8_t Times2(uint8_t x) { return uint8_t((x << 1) ^ ((x & 0x80) ? 0x1B : 0)); }

constexpr uint8_t Mul(uint8_t a, uint8_t b)
{
    uint8_t p = 0;
    for (; b; b >>= 1, a = Times2(a))
        if (b & 1) p ^= a;
    return p;
}

constexpr uint8_t Rotl8(uint8_t x, int n) { return uint8_t((x << n) | (x >> (8 - n))); }

struct Boxes {
    std::array<uint8_t, 256> S{}, InvS{};
};

// Walks the multiplicative group with generator 3: p runs over 3^k while q
// runs over its inverse, which the affine map turns into the S-box entry.
constexpr Boxes MakeBoxes()
{
    Boxes B;
    uint8_t p = 1, q = 1;
    do {
        p = uint8_t(p ^ Times2(p));
        q ^= uint8_t(q << 1);
        q ^= uint8_t(q << 2);
        q ^= uint8_t(q << 4);
        if (q & 0x80) q ^= 0x09;
        B.S[p] = uint8_t(q ^ Rotl8(q, 1) ^ Rotl8(q, 2) ^ Rotl8(q, 3) ^ Rotl8(q, 4) ^ 0x63);
    } while (p != 1);
    B.S[0] = 0x63;
    for (int x = 0; x < 256; ++x) B.InvS[B.S[x]] = uint8_t(x);
    return B;
}

constexpr uint32_t Word(uint8_t r0, uint8_t r1, uint8_t r2, uint8_t r3)
{
    return uint32_t(r0) | uint32_t(r1) << 8 | uint32_t(r2) << 16 | uint32_t(r3) << 24;
}

constexpr uint32_t Rotl32(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

using Table = std::array<std::array<uint32_t, 256>, 4>;

// Te[j][x]: the column that S[x] in row j contributes through MixColumns.
constexpr Table MakeEncTables(const Boxes& B)
{
    Table T{};
    for (int x = 0; x < 256; ++x) {
        uint8_t s = B.S[x];
        uint32_t w = Word(Mul(s, 2), s, s, Mul(s, 3));
        for (int j = 0; j < 4; ++j) T[j][x] = j ? Rotl32(w, 8 * j) : w;
    }
    return T;
}

// Td[j][x]: the column that the raw byte x in row j contributes through InvMixColumns.
constexpr Table MakeDecTables()
{
    Table T{};
    for (int x = 0; x < 256; ++x) {
        uint8_t b = uint8_t(x);
        uint32_t w = Word(Mul(b, 14), Mul(b, 9), Mul(b, 13), Mul(b, 11));
        for (int j = 0; j < 4; ++j) T[j][x] = j ? Rotl32(w, 8 * j) : w;
    }
    return T;
}

constexpr Boxes Box = MakeBoxes();
constexpr Table Te = MakeEncTables(Box);
constexpr Table Td = MakeDecTables();

static_assert(Box.S[0x00] == 0x63 && Box.S[0x53] == 0xED && Box.S[0xFF] == 0x16);
static_assert(Box.InvS[0x63] == 0x00);

inline uint8_t B0(uint32_t w) { return uint8_t(w); }
inline uint8_t B1(uint32_t w) { return uint8_t(w >> 8); }
inline uint8_t B2(uint32_t w) { return uint8_t(w >> 16); }
inline uint8_t B3(uint32_t w) { return uint8_t(w >> 24); }

void EncryptBlock(const uint8_t* rk, int Nr, uint8_t* Block)
{
    uint32_t w0 = Load32LE(Block) ^ Load32LE(rk);
    uint32_t w1 = Load32LE(Block + 4) ^ Load32LE(rk + 4);
    uint32_t w2 = Load32LE(Block + 8) ^ Load32LE(rk + 8);
    uint32_t w3 = Load32LE(Block + 12) ^ Load32LE(rk + 12);
    for (int r = 1; r < Nr; ++r) {
        rk += 16;
        uint32_t t0 = Te[0][B0(w0)] ^ Te[1][B1(w1)] ^ Te[2][B2(w2)] ^ Te[3][B3(w3)] ^ Load32LE(rk);
        uint32_t t1 = Te[0][B0(w1)] ^ Te[1][B1(w2)] ^ Te[2][B2(w3)] ^ Te[3][B3(w0)] ^ Load32LE(rk + 4);
        uint32_t t2 = Te[0][B0(w2)] ^ Te[1][B1(w3)] ^ Te[2][B2(w0)] ^ Te[3][B3(w1)] ^ Load32LE(rk + 8);
        uint32_t t3 = Te[0][B0(w3)] ^ Te[1][B1(w0)] ^ Te[2][B2(w1)] ^ Te[3][B3(w2)] ^ Load32LE(rk + 12);
        w0 = t0, w1 = t1, w2 = t2, w3 = t3;
    }
    rk += 16;
    const auto& S = Box.S;
    Store32LE(Block, Word(S[B0(w0)], S[B1(w1)], S[B2(w2)], S[B3(w3)]) ^ Load32LE(rk));
    Store32LE(Block + 4, Word(S[B0(w1)], S[B1(w2)], S[B2(w3)], S[B3(w0)]) ^ Load32LE(rk + 4));
    Store32LE(Block + 8, Word(S[B0(w2)], S[B1(w3)], S[B2(w0)], S[B3(w1)]) ^ Load32LE(rk + 8));
    Store32LE(Block + 12, Word(S[B0(w3)], S[B1(w0)], S[B2(w1)], S[B3(w2)]) ^ Load32LE(rk + 12));
}

// InvShiftRows and InvSubBytes together: row j of column c comes from
// column c - j.
inline void InvShiftSub(uint32_t& w0, uint32_t& w1, uint32_t& w2, uint32_t& w3)
{
    const auto& I = Box.InvS;
    uint32_t t0 = Word(I[B0(w0)], I[B1(w3)], I[B2(w2)], I[B3(w1)]);
    uint32_t t1 = Word(I[B0(w1)], I[B1(w0)], I[B2(w3)], I[B3(w2)]);
    uint32_t t2 = Word(I[B0(w2)], I[B1(w1)], I[B2(w0)], I[B3(w3)]);
    uint32_t t3 = Word(I[B0(w3)], I[B1(w2)], I[B2(w1)], I[B3(w0)]);
    w0 = t0, w1 = t1, w2 = t2, w3 = t3;
}

inline uint32_t InvMix(uint32_t w) { return Td[0][B0(w)] ^ Td[1][B1(w)] ^ Td[2][B2(w)] ^ Td[3][B3(w)]; }

void DecryptBlock(const uint8_t* RoundKeys, int Nr, uint8_t* Block)
{
    const uint8_t* rk = RoundKeys + 16 * Nr;
    uint32_t w0 = Load32LE(Block) ^ Load32LE(rk);
    uint32_t w1 = Load32LE(Block + 4) ^ Load32LE(rk + 4);
    uint32_t w2 = Load32LE(Block + 8) ^ Load32LE(rk + 8);
    uint32_t w3 = Load32LE(Block + 12) ^ Load32LE(rk + 12);
    InvShiftSub(w0, w1, w2, w3);
    for (int r = Nr - 1; r >= 1; --r) {
        rk -= 16;
        w0 = InvMix(w0 ^ Load32LE(rk));
        w1 = InvMix(w1 ^ Load32LE(rk + 4));
        w2 = InvMix(w2 ^ Load32LE(rk + 8));
        w3 = InvMix(w3 ^ Load32LE(rk + 12));
        InvShiftSub(w0, w1, w2, w3);
    }
    rk = RoundKeys;
    Store32LE(Block, w0 ^ Load32LE(rk));
    Store32LE(Block + 4, w1 ^ Load32LE(rk + 4));
    Store32LE(Block + 8, w2 ^ Load32LE(rk + 8));
    Store32LE(Block + 12, w3 ^ Load32LE(rk + 12));
}

bool Always() { return true; }

void TableBlocks(const CipherContext& C, uint8_t* Data, size_t Count)
{
    auto Transform = C.Encrypt ? EncryptBlock : DecryptBlock;
    for (size_t i = 0; i < Count; ++i, Data += 16) Transform(C.RoundKeys, C.Rounds, Data);
}

void TableBlocksTo(const CipherContext& C, const uint8_t* In, uint8_t* Out, size_t Count)
{
    if (In != Out) std::memcpy(Out, In, 16 * Count);
    TableBlocks(C, Out, Count);
}

}  // namespace

const CipherPath TablePath{"table", Always, TableBlocks, TableBlocksTo};

// The key schedules always run on the portable side.
uint8_t SubByte(uint8_t x) { return Box.S[x]; }

void InvMixColumns(uint8_t Block[16])
{
    for (int c = 0; c < 16; c += 4) Store32LE(Block + c, InvMix(Load32LE(Block + c)));
}

}  // namespace dk::aes
