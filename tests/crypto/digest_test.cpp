/*
 * Checks the MD2, MD4 and MD5 digests, and the hex and rotation helpers, against known values. A
 * digest is made either in one call by DigestText or in steps on a handle: DigestCreate, then
 * DigestUpdate as often as needed, then DigestFinal, which gives lower-case hex and ends the
 * handle's use. Both ways must agree, and calls out of that order must come back with a result
 * code. The local Digest function wraps the one-call form for the tests that compare values.
 */
#include <gtest/gtest.h>

#include "crypto/CryptoAPI.h"
#include "crypto/CryptoUtils.h"

namespace dk {
namespace {

struct Suite {
    const char* Text;
    const char* MD2;
    const char* MD4;
    const char* MD5;
};

// The test suites of RFC 1319, RFC 1320 and RFC 1321.
const Suite RfcSuite[] = {
    {"", "8350e5a3e24c153df2275c9f80692773", "31d6cfe0d16ae931b73c59d7e0c089c0", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "32ec01ec4a6dac72c0ab96fb34c0b5d1", "bde52cb31de33e46245e05fbdbd6fb24", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "da853b0d3f88d99b30283a69e6ded6bb", "a448017aaf21d8525fc10ae87aa6729d", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "ab4f496bfb2a530b219ff33031fe06b0", "d9130a8164549fe818874806e1c7014b",
     "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "4e8ddff3650292ab5a4108c3aa47940b", "d79e1c308aa5bbcdeea8ed63df412da9",
     "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "da33def2a42df13975352846c30338cd",
     "043f8582f241db351ce627e153e7f0e4", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "d5976f79d83d3a0dc9806c3c66f3efd8", "e33b4ddc9c38f2199c3e7b164fcc0536", "57edf4a22be3c955ac49da2e2107b67a"},
};

std::string Digest(int32_t Algorithm, const std::string& Text)
{
    std::string Out;
    // EXPECT_EQ is needed because ASSERT_EQ returns without a value and so cannot stand in a
    // function that returns a string. After a failure the caller still gets whatever Out holds.
    EXPECT_EQ(DigestText(Algorithm, Text, Out), DigestOk);
    return Out;
}

TEST(Digests, MeetTheRfcSuites)
{
    for (const Suite& s : RfcSuite) {
        EXPECT_EQ(Digest(DigestMD2, s.Text), s.MD2) << '"' << s.Text << '"';
        EXPECT_EQ(Digest(DigestMD4, s.Text), s.MD4) << '"' << s.Text << '"';
        EXPECT_EQ(Digest(DigestMD5, s.Text), s.MD5) << '"' << s.Text << '"';
    }
}

// Texts of one letter in a single update: around the 56-byte mark the
// padding needs a second block; 128 bytes end exactly on a whole block after
// the first, which must go through the transform and not stay in the buffer.
// (Values from md5sum and openssl dgst -md4.)
TEST(Digests, LongTextsInOneUpdate)
{
    struct Case {
        size_t Length;
        const char* MD4;
        const char* MD5;
    };
    // Padding adds at least one byte and an 8-byte length: 55 + 1 + 8 fills one 64-byte block
    // exactly, while 56 needs a second. The 1000 bytes are 15 whole blocks with 40 bytes left
    // over.
    const Case Cases[] = {
        {55, "c889c81dd86c4d2e025778944ea02881", "ef1772b6dff9a122358552954ad0df65"},
        {56, "d5f9a9e9257077a5f08b0b92f348b0ad", "3b0c8ac703f828b04c6c197006d17218"},
        {63, "7ea3da77432d44c323671097d1348fc8", "b06521f39153d618550606be297466d5"},
        {64, "52f5076fabd22680234a3fa9f9dc5732", "014842d480b571495a4a0363793f7367"},
        {65, "330e377bf231f3cacfecc2c182fe7e5b", "c743a45e0d2e6a95cb859adae0248435"},
        {128, "cb4a20a561558e29460190c91dced59f", "e510683b3f5ffe4093d021808bc6ff70"},
        {1000, "5f1bf26a8067c9159b91f1440f7c9e8a", "cabe45dcc9ae5b66ba86600cca6b8ba8"},
    };
    for (const Case& c : Cases) {
        EXPECT_EQ(Digest(DigestMD4, std::string(c.Length, 'a')), c.MD4) << c.Length;
        EXPECT_EQ(Digest(DigestMD5, std::string(c.Length, 'a')), c.MD5) << c.Length;
    }
}

TEST(Digests, PiecewiseUpdatesMatchOneUpdate)
{
    const std::string Text(1000, 'a');
    for (int32_t Algorithm : {DigestMD2, DigestMD4, DigestMD5}) {
        DigestHandle H;
        ASSERT_EQ(DigestCreate(&H, Algorithm), DigestOk);
        // Pieces of 1, 2, 3 and so on up to 44 bytes make 990, and the last is cut to the 10 that
        // remain, so block boundaries fall at many different places within a piece. The position
        // must advance before Step changes, or bytes would be skipped.
        for (size_t i = 0, Step = 1; i < Text.size(); i += Step, Step = Step % 70 + 1)
            ASSERT_EQ(DigestUpdate(&H, Text.data() + i, uint32_t(std::min(Step, Text.size() - i))), DigestOk);
        std::string Out;
        ASSERT_EQ(DigestFinal(&H, Out), DigestOk);
        EXPECT_EQ(Out, Digest(Algorithm, Text)) << Algorithm;
    }
}

TEST(DigestFacade, ResultCodes)
{
    // An unknown algorithm must be refused before the result string is touched.
    for (int32_t Unknown : {0, 256, 260}) {
        std::string Out = "unchanged";
        EXPECT_EQ(DigestText(Unknown, "abc", Out), DigestUnknownAlgorithm);
        EXPECT_EQ(Out, "unchanged");
    }

    std::string Out;
    EXPECT_EQ(DigestCreate(nullptr, DigestMD5), DigestNoHandle);
    EXPECT_EQ(DigestUpdate(nullptr, "x", 1), DigestNoHandle);
    EXPECT_EQ(DigestFinal(nullptr, Out), DigestNoHandle);

    // A handle that never went through DigestCreate must already be recognised as not started.
    DigestHandle H;
    EXPECT_EQ(DigestUpdate(&H, "x", 1), DigestNotStarted);
    EXPECT_EQ(DigestFinal(&H, Out), DigestNotStarted);
    ASSERT_EQ(DigestCreate(&H, DigestMD5), DigestOk);
    // Length 0 absorbs nothing although the pointer leads to text, so the digest below is the one
    // of the empty text.
    EXPECT_EQ(DigestUpdate(&H, "abc", 0), DigestOk);
    ASSERT_EQ(DigestFinal(&H, Out), DigestOk);
    EXPECT_EQ(Out, "d41d8cd98f00b204e9800998ecf8427e");
    // DigestFinal leaves no context behind, so the handle answers further calls as it did before
    // DigestCreate.
    EXPECT_EQ(H.Context, nullptr);
    EXPECT_EQ(DigestUpdate(&H, "x", 1), DigestNotStarted);
    EXPECT_EQ(DigestFinal(&H, Out), DigestNotStarted);
}

TEST(CryptoUtils, HexDigitsAndRotation)
{
    std::string s;
    HexDigits(2, s, 0x0A);
    EXPECT_EQ(s, "0a");
    // Only the lowest four digits are kept, so the leading 1 is dropped; the earlier content of s
    // is replaced, not extended.
    HexDigits(4, s, 0x1ABCD);
    EXPECT_EQ(s, "abcd");
    // The value has 16 digits, so the first four of the 20 lie beyond its 64 bits and must come
    // out as zeros.
    HexDigits(20, s, 0xFEDCBA9876543210ull);
    EXPECT_EQ(s, "0000fedcba9876543210");
    HexDigits(1, s, 0);
    EXPECT_EQ(s, "0");

    EXPECT_EQ(RotateLeft(0x80000001u, 1), 0x00000003u);
    EXPECT_EQ(RotateLeft(0x12345678u, 0), 0x12345678u);
    // The count works modulo 32: 32 leaves the value as it is and 36 turns it by 4, which moves
    // the leading digit 1 to the end. A plain C++ shift of a 32-bit value by 32 is undefined.
    EXPECT_EQ(RotateLeft(0x12345678u, 32), 0x12345678u);
    EXPECT_EQ(RotateLeft(0x12345678u, 36), 0x23456781u);
}

}  // namespace
}  // namespace dk
