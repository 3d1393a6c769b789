#include "crypto/base64text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "base/wipe.h"
#include "classlib/Exceptions.h"
#include "classlib/Streams.h"
#include "crypto/aes.h"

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

// A memory stream for plain text: what it holds is wiped when its storage
// grows and when it goes, so that no copy is left behind in freed memory.
class TWipedMemoryStream final : public TStream {
public:
    explicit TWipedMemoryStream(size_t Capacity) { Grow(Capacity); }
    ~TWipedMemoryStream() override { Release(); }

    int64_t Size() const override { return int64_t(FSize); }
    int64_t Position() const override { return int64_t(FPosition); }
    void SetPosition(int64_t Position) override { FPosition = size_t(std::max<int64_t>(Position, 0)); }

    size_t Read(void* Buffer, size_t Count) override
    {
        if (FPosition >= FSize) return 0;
        const size_t n = std::min(Count, FSize - FPosition);
        std::memcpy(Buffer, FData + FPosition, n);
        FPosition += n;
        return n;
    }

    size_t Write(const void* Buffer, size_t Count) override
    {
        if (Count == 0) return 0;
        if (Count > FCapacity - std::min(FPosition, FCapacity)) Grow(std::max(FPosition + Count, 2 * FCapacity));
        if (FPosition > FSize) std::memset(FData + FSize, 0, FPosition - FSize);
        std::memcpy(FData + FPosition, Buffer, Count);
        FPosition += Count;
        FSize = std::max(FSize, FPosition);
        return Count;
    }

    std::string_view Text() const { return {reinterpret_cast<const char*>(FData), FSize}; }

private:
    void Grow(size_t Capacity)
    {
        auto* Data = new uint8_t[std::max<size_t>(Capacity, 1)];
        if (FSize) std::memcpy(Data, FData, FSize);
        Release();
        FData = Data;
        FCapacity = std::max<size_t>(Capacity, 1);
    }

    void Release()
    {
        if (!FData) return;
        SecureWipe(FData, FCapacity);
        delete[] FData;
        FData = nullptr;
    }

    uint8_t* FData = nullptr;
    size_t FCapacity = 0;
    size_t FSize = 0;
    size_t FPosition = 0;
};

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
    // The plain text passes through Input (encrypting) or Output (decrypting).
    TWipedMemoryStream Input(Text.size()), Middle(Text.size() + 16), Output(Text.size() / 4 * 3 + 16);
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
    // What Result held may be plain text too: clear it before it is let go.
    SecureWipe(Result);
    Result.assign(Output.Text());
}

}  // namespace dk
