#include "crypto/base64text.h"

#include <array>

#include "classlib/Exceptions.h"
#include "classlib/Streams.h"
#include "crypto/aes.h"
#include "crypto/wipe.h"

namespace dk {
namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char Pad = '=';

// Alphabet value of each character, or -1.
constexpr std::array<int8_t, 256> MakeValues()
{
    std::array<int8_t, 256> v{};
    v.fill(-1);
    for (int i = 0; i < 64; ++i) v[uint8_t(Alphabet[i])] = int8_t(i);
    return v;
}
constexpr std::array<int8_t, 256> Values = MakeValues();

constexpr size_t EncodeChunk = 45;  // bytes in, 60 characters out
constexpr size_t DecodeChunk = 88;  // characters in, at most 66 bytes out

[[noreturn]] void InvalidCharacter() { throw Exception("Invalid Base64 Character"); }

int Value(uint8_t c)
{
    if (Values[c] < 0) InvalidCharacter();
    return Values[c];
}

}  // namespace

void Base64EncodeStream(TStream& InStream, TStream& OutStream)
{
    uint8_t In[EncodeChunk];
    char Out[EncodeChunk / 3 * 4];
    WipeOnExit WipeIn(In);
    for (;;) {
        const size_t n = InStream.ReadFully(In, EncodeChunk);
        if (n == 0) break;
        size_t o = 0;
        for (size_t i = 0; i < n; i += 3) {
            const uint32_t b0 = In[i], b1 = i + 1 < n ? In[i + 1] : 0, b2 = i + 2 < n ? In[i + 2] : 0;
            const uint32_t Group = b0 << 16 | b1 << 8 | b2;
            Out[o++] = Alphabet[Group >> 18];
            Out[o++] = Alphabet[(Group >> 12) & 63];
            Out[o++] = i + 1 < n ? Alphabet[(Group >> 6) & 63] : Pad;
            Out[o++] = i + 2 < n ? Alphabet[Group & 63] : Pad;
        }
        OutStream.WriteFully(Out, o);
        if (n != EncodeChunk) break;
    }
}

// Groups of four: two alphabet characters, then a third and a fourth that
// may each be the pad ("=" third makes the fourth irrelevant but for the
// range check). A padded group does not end the text: joined encodings
// decode to their inputs joined.
void Base64DecodeStream(TStream& InStream, TStream& OutStream)
{
    uint8_t In[DecodeChunk];
    uint8_t Out[DecodeChunk / 4 * 3];
    WipeOnExit WipeOut(Out);
    for (;;) {
        const size_t n = InStream.ReadFully(In, DecodeChunk);
        if (n == 0) break;
        for (size_t i = 0; i < n; ++i)
            if (In[i] < '+' || In[i] > 'z') InvalidCharacter();
        if (n % 4) InvalidCharacter();  // an incomplete last group
        size_t o = 0;
        for (size_t i = 0; i < n; i += 4) {
            const uint8_t* g = In + i;
            const int a = Value(g[0]), b = Value(g[1]);
            Out[o++] = uint8_t(a << 2 | b >> 4);
            if (g[2] == Pad) continue;
            const int c = Value(g[2]);
            Out[o++] = uint8_t(b << 4 | c >> 2);
            if (g[3] == Pad) continue;
            Out[o++] = uint8_t(c << 6 | Value(g[3]));
        }
        OutStream.WriteFully(Out, o);
        if (n != DecodeChunk) break;
    }
}

void CipherString(const std::string& Text, const uint8_t* Key, int32_t KeySize, bool Encrypt, std::string& Result)
{
    TMemoryStream Input, Middle, Output;
    Input.WriteFully(Text.data(), Text.size());
    Input.SetPosition(0);
    if (Encrypt) {
        CipherStream(Input, Middle, Key, KeySize, true);
        Middle.SetPosition(0);
        Base64EncodeStream(Middle, Output);
    } else {
        Base64DecodeStream(Input, Middle);
        Middle.SetPosition(0);
        CipherStream(Middle, Output, Key, KeySize, false);
    }
    const auto& Bytes = Output.Data();
    Result.assign(Bytes.begin(), Bytes.end());
}

}  // namespace dk
