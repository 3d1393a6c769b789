/*
 * Checks the Base64 stream codec and the key-based text protection built on it. Encode and Decode
 * run the stream functions over memory streams so that the tests can work with plain strings.
 * CipherString encrypts a text into Base64, or takes such Base64 back to the text, with a flag for
 * the direction. Expected lengths are written out as numbers, so a change in padding or framing
 * shows up even where a round trip would still succeed.
 */
#include <gtest/gtest.h>

#include "classlib/Streams.h"
#include "crypto/aes.h"
#include "crypto/base64text.h"
#include "crypto/keydigest.h"

namespace dk {
namespace {

std::string Encode(const std::string& Plain)
{
    TMemoryStream In, Out;
    In.WriteFully(Plain.data(), Plain.size());
    // Writing leaves the position at the end; without this step the encoder would start there and
    // find no input.
    In.SetPosition(0);
    Base64EncodeStream(In, Out);
    return std::string(Out.Data().begin(), Out.Data().end());
}

std::string Decode(const std::string& Text)
{
    TMemoryStream In, Out;
    In.WriteFully(Text.data(), Text.size());
    In.SetPosition(0);
    Base64DecodeStream(In, Out);
    return std::string(Out.Data().begin(), Out.Data().end());
}

TEST(Base64, Rfc4648Vectors)
{
    const std::pair<const char*, const char*> Vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (auto [Plain, Text] : Vectors) {
        EXPECT_EQ(Encode(Plain), Text);
        EXPECT_EQ(Decode(Text), Plain);
    }
    // The bits 111110 111111 1111, filled up with two zeros, are 62, 63 and 60. This reaches + and
    // /, which the vectors above never produce.
    EXPECT_EQ(Encode(std::string("\xfb\xff", 2)), "+/8=");
}

TEST(Base64, LengthsAndRoundTripsAcrossChunkBoundaries)
{
    // Each started group of three bytes takes four characters: 45 bytes are 15 groups and 60
    // characters, 46 start a sixteenth group and give 64.
    const std::pair<size_t, size_t> Lengths[] = {{0, 0}, {1, 4}, {2, 4}, {3, 4}, {45, 60}, {46, 64}};
    for (auto [In, Out] : Lengths) EXPECT_EQ(Encode(std::string(In, 'x')).size(), Out) << In;
    EXPECT_EQ(Encode(std::string(46, 'x')).substr(62), "==");

    for (size_t n = 0; n <= 200; ++n) {
        std::string Plain;
        for (size_t i = 0; i < n; ++i) Plain += char(i * 37 + n);
        const std::string Text = Encode(Plain);
        EXPECT_EQ(Text.find_first_of("\r\n "), std::string::npos);
        EXPECT_EQ(Decode(Text), Plain) << n;
    }
}

TEST(Base64, JoinedEncodingsDecodeToJoinedInputs)
{
    // The decoder gets YQ==YmM= here, so padding must end a group and not the whole input.
    EXPECT_EQ(Decode(Encode("a") + Encode("bc")), "abc");
    EXPECT_EQ(Decode(""), "");
    EXPECT_EQ(Decode("YQ=x"), "a") << "a pad in third place makes the fourth irrelevant";
}

TEST(Base64, RejectsWhatIsNotBase64)
{
    const char* Bad[] = {
        "Zm9v\r\nYmFy", "Zm9v YmFy", "Zm9\x01", "Zm9~",                  // outside "+".."z"
        "Zm,v",         "Zm:v",      "Zm[v",    "Zm`v", "=m9v", "Z=9v",  // inside the range but not the alphabet
        "Zm9vY",        "Zm9",                                           // an incomplete last group
        "YQ=~",         "YQ= ",      "YQ=\n",  // a pad in third place: the fourth is still checked
    };
    for (const char* Text : Bad) {
        try {
            Decode(Text);
            ADD_FAILURE() << "accepted \"" << Text << '"';
        } catch (const ECipherException&) {
            // Bad text has to raise the general Exception; the cipher's own class counts as a
            // failure even though something was thrown.
            ADD_FAILURE() << "wrong class for \"" << Text << '"';
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Invalid Base64 Character") << Text;
        }
    }
}

class ProtectedText : public testing::Test {
protected:
    void SetUp() override { KeyFromText(Key, 16, "581730264917385026491738"); }
    uint8_t Key[16];
};

TEST_F(ProtectedText, LengthsAndRoundTrip)
{
    std::string Protected;
    // Empty text still encrypts to 16 bytes: five groups of three and one byte over, hence 24
    // characters ending in two pads.
    CipherString("", Key, 16, true, Protected);
    EXPECT_EQ(Protected.size(), 24u);
    EXPECT_EQ(Protected.substr(22), "==");

    const std::string Digest = "900150983cd24fb0d6963f7d28e17f72";
    CipherString(Digest, Key, 16, true, Protected);
    EXPECT_EQ(Protected.size(), 64u);
    EXPECT_EQ(Protected.find('='), std::string::npos);
    std::string Back;
    CipherString(Protected, Key, 16, false, Back);
    EXPECT_EQ(Back, Digest);

    // The encrypted size is the next multiple of 16 above n, with a whole block added when n is
    // already a multiple: 15 gives 16 bytes, 16 gives 32 and 47 gives 48.
    for (size_t n : {15u, 16u, 31u, 32u, 47u}) {
        CipherString(std::string(n, 'q'), Key, 16, true, Protected);
        EXPECT_EQ(Protected.size(), n < 16 ? 24u : n < 32 ? 44u : 64u) << n;
    }
}

// The key size is passed on: the protected text is the format under the
// whole key, as an independent decryption with that key size reads it.
TEST_F(ProtectedText, EveryKeySizeIsUsedWhole)
{
    uint8_t LongKey[32];
    KeyFromText(LongKey, 32, "another key text");
    const std::string Text = "900150983cd24fb0d6963f7d28e17f72";
    for (int32_t KeySize : {16, 24, 32}) {
        std::string Protected, Back;
        CipherString(Text, LongKey, KeySize, true, Protected);
        const std::string Framed = Decode(Protected);
        TMemoryStream In, Out;
        In.WriteFully(Framed.data(), Framed.size());
        In.SetPosition(0);
        CipherStream(In, Out, LongKey, KeySize, false);
        EXPECT_EQ(std::string(Out.Data().begin(), Out.Data().end()), Text) << "key size " << KeySize;
        // This round trip alone would also pass if both directions used the same wrong key size;
        // the separate decryption above rules that out.
        CipherString(Protected, LongKey, KeySize, false, Back);
        EXPECT_EQ(Back, Text) << "key size " << KeySize;
    }
}

TEST_F(ProtectedText, FailuresLeaveTheResultAlone)
{
    std::string Result = "previous";
    try {
        CipherString("", Key, 16, false, Result);
        ADD_FAILURE() << "empty text accepted";
    } catch (const ECipherException& e) {
        EXPECT_STREQ(e.what(), "Invalid file format");
    }
    EXPECT_THROW(CipherString("not base64!", Key, 16, false, Result), Exception);
    EXPECT_EQ(Result, "previous");
}

}  // namespace
}  // namespace dk
