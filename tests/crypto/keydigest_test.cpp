#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Hex.h"
#include "base/endian.h"
#include "crypto/keydigest.h"

namespace dk {
namespace {

using test::ToHex;

std::string KeyOf(const std::string& Text, int32_t N = 16)
{
    uint8_t Out[256];
    KeyFromText(Out, N, Text);
    return ToHex(Out, size_t(std::min(N, 256)));
}

TEST(KeyDigest, ReferenceValues)
{
    EXPECT_EQ(KeyOf(""), "0bd132aa831c56ac1f92e61084a342d2");
    EXPECT_EQ(KeyOf("abc"), "2aa17baa76a4c4cd4b73a5f934b4cc1a");
    EXPECT_EQ(KeyOf("abc", 5), "2aa17baa76");
}

// Hex digit N + 1 of pi's fraction (N = 0 gives the 2 of 3.243F...), by the
// Bailey-Borwein-Plouffe formula: an account of the seed that does not come
// from the table in the code.
int PiHexDigit(int N)
{
    auto Series = [N](int j) {
        double Sum = 0;
        for (int k = 0; k <= N; ++k) {
            const uint64_t m = uint64_t(8 * k + j);
            uint64_t Power = 1 % m, Base = 16 % m;  // Power = 16^(N - k) mod m
            for (int e = N - k; e > 0; e >>= 1, Base = Base * Base % m)
                if (e & 1) Power = Power * Base % m;
            Sum += double(Power) / double(m);
            Sum -= std::floor(Sum);
        }
        for (int k = N + 1; k <= N + 20; ++k) Sum += std::pow(16.0, N - k) / (8 * k + j);
        return Sum - std::floor(Sum);
    };
    double x = 4 * Series(1) - 2 * Series(4) - Series(5) - Series(6);
    x -= std::floor(x);
    return int(16 * x);
}

// Right after Init: the digest holds the first 2048 bits of pi's fraction,
// the key state four words of 0x55555555, both positions 0.
TEST(KeyDigest, InitialStateIsTheSeed)
{
    KeyDigestContext C;
    std::memset(&C, 0xEE, sizeof C);
    KeyDigestInit(C);
    EXPECT_EQ(C.DigestPos, 0);
    EXPECT_EQ(C.KeyPos, 0);
    EXPECT_EQ(Load32BE(C.Digest), 0x243F6A88u) << "first word";
    EXPECT_EQ(Load32BE(C.Digest + 252), 0x7C72E993u) << "last word";
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(C.Digest[i], PiHexDigit(2 * i) << 4 | PiHexDigit(2 * i + 1)) << "digest byte " << i;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Load32LE(C.KeyState + 4 * i), 0x55555555u) << "key state word " << i;
}

TEST(KeyDigest, EightZeroBytesStirTheKeyState)
{
    KeyDigestContext C;
    KeyDigestInit(C);
    const uint8_t Zeros[8] = {};
    KeyDigestUpdate(C, Zeros, 8);
    EXPECT_EQ(C.KeyPos, 0);
    EXPECT_EQ(Load32LE(C.KeyState), 0x8632D24Du);
    EXPECT_EQ(Load32LE(C.KeyState + 4), 0x734C2581u);
    EXPECT_EQ(Load32LE(C.KeyState + 8), 0x7A324B77u);
    EXPECT_EQ(Load32LE(C.KeyState + 12), 0x46041F00u);
}

// Absorbing in pieces must give what absorbing at once gives, across the
// 8-byte stirring and the 256-byte wrap of the digest position.
TEST(KeyDigest, PiecewiseUpdatesMatchOneUpdate)
{
    std::string Text;
    for (int i = 0; i < 700; ++i) Text += char('a' + i * 7 % 26);
    for (size_t Length : {7u, 8u, 9u, 255u, 256u, 257u, 700u}) {
        const std::string Part = Text.substr(0, Length);
        KeyDigestContext C;
        KeyDigestInit(C);
        for (size_t i = 0; i < Part.size(); i += 3)
            KeyDigestUpdate(C, Part.data() + i, int32_t(std::min<size_t>(3, Part.size() - i)));
        uint8_t Out[16];
        KeyDigestFinal(C, Out, 16);
        EXPECT_EQ(ToHex(Out, 16), KeyOf(Part)) << Length;
    }
}

TEST(KeyDigest, DigestPositionWrapsAfter256Bytes)
{
    uint8_t Data[257] = {};
    Data[0] = 0x0F;
    Data[256] = 0xF0;
    KeyDigestContext C;
    KeyDigestInit(C);
    const uint8_t Seed0 = C.Digest[0];
    KeyDigestUpdate(C, Data, 257);
    EXPECT_EQ(C.DigestPos, 1);
    EXPECT_EQ(C.Digest[0], Seed0 ^ 0xFF);
}

TEST(KeyDigest, PadClosesEveryLength)
{
    // Seven bytes take a single pad byte, eight a whole pad block: either
    // way the final key state has been stirred and the position is back at 0.
    for (size_t Length : {0u, 7u, 8u, 15u}) {
        KeyDigestContext C;
        KeyDigestInit(C);
        const std::string Text(Length, 'x');
        KeyDigestUpdate(C, Text.data(), int32_t(Length));
        uint8_t Out[16];
        KeyDigestFinal(C, Out, 16);
        EXPECT_EQ(C.KeyPos, 0) << Length;
        EXPECT_EQ(C.DigestPos, int32_t((Length + 8 - Length % 8) % 256)) << Length;
    }
}

TEST(KeyDigest, OutputLengthIsClamped)
{
    uint8_t Out[300];
    std::memset(Out, 0xEE, sizeof Out);
    KeyFromText(Out, 1000, "abc");
    EXPECT_EQ(ToHex(Out, 5), "2aa17baa76");
    for (int i = 256; i < 300; ++i) ASSERT_EQ(Out[i], 0xEE) << "byte " << i << " written";

    std::memset(Out, 0xEE, sizeof Out);
    KeyFromText(Out, 0, "abc");
    KeyFromText(Out, -5, "abc");
    KeyDigestOf(Out, 16, "abc", -1);  // negative length absorbs nothing
    EXPECT_EQ(ToHex(Out, 16), KeyOf(""));
}

TEST(MixCipher, DecryptionSetUpUndoesEncryption)
{
    const uint8_t Key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (int32_t Rounds : {2, 4, 8, 13, 16, 20}) {
        MixCipherContext E, D;
        MixCipherInit(Key, E, Rounds, true);
        MixCipherInit(Key, D, Rounds, false);
        uint8_t Block[16] = {0xde, 0xad, 0xbe, 0xef};
        uint8_t Original[16];
        std::memcpy(Original, Block, 16);
        MixCipherBlock(E, Block);
        EXPECT_NE(0, std::memcmp(Block, Original, 16));
        MixCipherBlock(D, Block);
        EXPECT_EQ(0, std::memcmp(Block, Original, 16)) << "rounds " << Rounds;
    }
}

TEST(MixCipher, RoundsAreClampedAndDecryptionReversesOnlyThoseInUse)
{
    const uint8_t Key[16] = {9};
    MixCipherContext E, D, Low, High;
    MixCipherInit(Key, Low, 2, true);
    MixCipherInit(Key, High, 20, true);
    EXPECT_EQ(Low.Rounds, 4);
    EXPECT_EQ(High.Rounds, 16);

    MixCipherInit(Key, E, 8, true);
    MixCipherInit(Key, D, 8, false);
    EXPECT_EQ(0, std::memcmp(E.SubKeys, Low.SubKeys, sizeof E.SubKeys)) << "subkeys do not depend on rounds";
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(D.SubKeys[2 * i], E.SubKeys[2 * (7 - i)]);
        EXPECT_EQ(D.SubKeys[2 * i + 1], E.SubKeys[2 * (7 - i) + 1]);
    }
    EXPECT_EQ(0, std::memcmp(D.SubKeys + 16, E.SubKeys + 16, 16 * sizeof(uint32_t)));
}

}  // namespace
}  // namespace dk
