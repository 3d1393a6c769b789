#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <numeric>
#include <random>
#include <set>
#include <thread>

#include "Hex.h"
#include "TempFolder.h"
#include "classlib/FileFaults.h"
#include "classlib/Streams.h"
#include "crypto/aes.h"
#include "crypto/aes_paths.h"
#include "crypto/cpu.h"
#include "crypto/percent.h"

namespace dk {
namespace {

using test::FromHex;
using test::ToHex;
using Bytes = std::vector<uint8_t>;

struct Vector {
    const char* Key;
    const char* Plain;
    const char* Cipher;
};

// FIPS-197 Appendix B and C.
const Vector FipsVectors[] = {
    {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
    {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
     "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "00112233445566778899aabbccddeeff",
     "8ea2b7ca516745bfeafc49904b496089"},
};

const uint8_t Key16[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                           0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};

Bytes RandomBytes(size_t n, uint32_t Seed = 1)
{
    std::mt19937 Gen(Seed);
    Bytes b(n);
    for (auto& x : b) x = uint8_t(Gen());
    return b;
}

CipherContext Context(const Bytes& Key, bool Encrypt)
{
    CipherContext C;
    InitCipherKey(Key.data(), int32_t(Key.size()), C, Encrypt);
    return C;
}

// ---- Every block path against the same vectors, whole and chunked ---------------

class CipherPathTest : public testing::TestWithParam<const aes::CipherPath*> {
protected:
    void SetUp() override
    {
        if (!GetParam()->Available()) GTEST_SKIP() << GetParam()->Name << " is not available here";
    }
};

TEST_P(CipherPathTest, MeetsFipsVectorsInBothDirections)
{
    for (const Vector& v : FipsVectors) {
        const Bytes Key = FromHex(v.Key);
        Bytes Block = FromHex(v.Plain);
        GetParam()->Blocks(Context(Key, true), Block.data(), 1);
        EXPECT_EQ(ToHex(Block), v.Cipher) << "key " << v.Key;
        GetParam()->Blocks(Context(Key, false), Block.data(), 1);
        EXPECT_EQ(ToHex(Block), v.Plain) << "key " << v.Key;
    }
}

// Many blocks at once and in uneven pieces must give what the portable path
// gives one block at a time, for every key size the format allows.
TEST_P(CipherPathTest, MatchesPortablePathWholeAndChunked)
{
    const Bytes Plain = RandomBytes(16 * 203);
    for (int KeySize : {16, 20, 24, 28, 32}) {
        const Bytes Key = RandomBytes(size_t(KeySize), uint32_t(KeySize));
        for (bool Encrypt : {true, false}) {
            const CipherContext C = Context(Key, Encrypt);
            Bytes Expected = Plain;
            for (size_t i = 0; i < Expected.size(); i += 16) aes::TablePath.Blocks(C, Expected.data() + i, 1);

            Bytes Whole = Plain;
            GetParam()->Blocks(C, Whole.data(), Whole.size() / 16);
            EXPECT_EQ(Whole, Expected) << "key size " << KeySize << (Encrypt ? " encrypt" : " decrypt");

            Bytes Chunked = Plain;
            size_t Done = 0;
            for (size_t Piece : {1, 3, 8, 17, 16, 5, 150, 2, 1}) {
                GetParam()->Blocks(C, Chunked.data() + 16 * Done, Piece);
                Done += Piece;
            }
            ASSERT_EQ(Done, Plain.size() / 16);
            EXPECT_EQ(Chunked, Expected) << "key size " << KeySize << (Encrypt ? " encrypt" : " decrypt");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllPaths, CipherPathTest, testing::ValuesIn(aes::AllPaths().begin(), aes::AllPaths().end()),
                         [](const auto& Info) { return std::string(Info.param->Name); });

// The paths are listed fastest first, and the one in use is the best that
// this processor offers: VAES, then AES-NI, then the table.
TEST(CipherPaths, TheBestPathOfferedIsInUse)
{
    std::vector<std::string> Names;
    for (const aes::CipherPath* p : aes::AllPaths()) Names.push_back(p->Name);
#ifdef DK_HAVE_X86_PATHS
    EXPECT_EQ(Names, (std::vector<std::string>{"vaes", "aesni", "table"}));
    const char* Best = cpu::HasVaes512() ? "vaes" : cpu::HasAesNi() ? "aesni" : "table";
#else
    EXPECT_EQ(Names, std::vector<std::string>{"table"});
    const char* Best = "table";
#endif
    EXPECT_STREQ(aes::ActivePath().Name, Best);
}

// ---- Key set-up --------------------------------------------------------------------

TEST(InitCipherKey, UnusualKeySizesFollowTheRules)
{
    const Bytes Key = RandomBytes(240);
    auto Encrypt = [&](const Bytes& K, int32_t Size) {
        CipherContext C;
        InitCipherKey(K.data(), Size, C, true);
        Bytes Block = FromHex("00112233445566778899aabbccddeeff");
        CipherBlock(C, Block.data());
        return ToHex(Block);
    };
    const std::string Aes128 = Encrypt(Key, 16);
    for (int32_t Size : {17, 18, 19}) EXPECT_EQ(Encrypt(Key, Size), Aes128) << "KeySize " << Size;

    Bytes Half(16, 0);
    std::copy(Key.begin(), Key.begin() + 8, Half.begin());
    EXPECT_EQ(Encrypt(Key, 8), Encrypt(Half, 16)) << "a short key is padded with zeros";
    EXPECT_EQ(Encrypt(Key, 0), Encrypt(Bytes(16, 0), 16)) << "no key at all is the zero key";
    EXPECT_EQ(Encrypt(Key, 40), Encrypt(Key, 32)) << "bytes past 32 are not used";
    EXPECT_EQ(Encrypt(Key, 240), Encrypt(Key, 32));
}

TEST(InitCipherKey, RoundsAndScheduleDoNotDependOnDirection)
{
    for (int32_t Size : {16, 20, 24, 28, 32}) {
        const Bytes Key = RandomBytes(32, uint32_t(Size));
        CipherContext E = Context(Bytes(Key.begin(), Key.begin() + Size), true);
        CipherContext D = Context(Bytes(Key.begin(), Key.begin() + Size), false);
        EXPECT_TRUE(E.Encrypt);
        EXPECT_FALSE(D.Encrypt);
        EXPECT_EQ(E.Rounds, Size / 4 + 6);
        EXPECT_EQ(D.Rounds, E.Rounds);
        EXPECT_EQ(0, std::memcmp(E.RoundKeys, D.RoundKeys, sizeof E.RoundKeys));
    }
}

// FIPS-197 A.1: the last round key of the AES-128 example key.
TEST(InitCipherKey, Aes128ScheduleEndsAsInFips197)
{
    CipherContext C = Context(FromHex("2b7e151628aed2a6abf7158809cf4f3c"), true);
    EXPECT_EQ(ToHex(C.RoundKeys + 160, 16), "d014f9a8c9ee2589e13f0cc8b6630ca6");
}

// ---- The encrypted format ----------------------------------------------------------

Bytes Cipher(const Bytes& In, bool Encrypt, const uint8_t* Key = Key16)
{
    TMemoryStream Source, Sink;
    Source.WriteFully(In.data(), In.size());
    Source.SetPosition(0);
    CipherStream(Source, Sink, Key, 16, Encrypt);
    return Sink.Data();
}

Bytes EncryptedZeroBlock()
{
    Bytes Block(16, 0);
    CipherContext C = Context(Bytes(Key16, Key16 + 16), true);
    CipherBlock(C, Block.data());
    return Block;
}

void WriteFile(const std::string& Path, const Bytes& b)
{
    test::WriteBytes(Path, std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

Bytes ReadFile(const std::string& Path)
{
    const std::string s = test::ReadBytes(Path);
    return Bytes(s.begin(), s.end());
}

// The stream and file operations on each block path in turn, not only on
// the one this processor would choose.
class CipherFormatOnPath : public testing::TestWithParam<const aes::CipherPath*> {
protected:
    void SetUp() override
    {
        if (!GetParam()->Available()) GTEST_SKIP() << GetParam()->Name << " is not available here";
        ASSERT_TRUE(aes::SelectPath(GetParam()->Name));
    }
    void TearDown() override { aes::SelectPath(FBefore.Name); }

private:
    const aes::CipherPath& FBefore = aes::ActivePath();
};

// What the format must give: the plain bytes and the count block, each block
// through the portable transform on its own.
Bytes Expected(const Bytes& Plain)
{
    Bytes Framed = Plain;
    Framed.resize(16 * (Plain.size() / 16 + 1), 0);
    Framed.back() = uint8_t(Plain.size() % 16);
    const CipherContext C = Context(Bytes(Key16, Key16 + 16), true);
    for (size_t i = 0; i < Framed.size(); i += 16) aes::TablePath.Blocks(C, Framed.data() + i, 1);
    return Framed;
}

TEST_P(CipherFormatOnPath, EveryLengthRoundTripsAsTheFormatSays)
{
    std::vector<size_t> Lengths(101);
    std::iota(Lengths.begin(), Lengths.end(), size_t(0));
    // Several groups of the wide paths, and more than one buffer-full.
    for (size_t Length : {16 * 16 * 3 + 7, 16 * 8192 + 33, 3 * 131072 + 100}) Lengths.push_back(Length);
    for (size_t Length : Lengths) {
        const Bytes Plain = RandomBytes(Length, uint32_t(Length));
        const Bytes Encrypted = Cipher(Plain, true);
        ASSERT_EQ(Encrypted, Expected(Plain)) << Length;
        ASSERT_EQ(Cipher(Encrypted, false), Plain) << Length;
    }
}

TEST_P(CipherFormatOnPath, RoundTripsThroughFiles)
{
    test::TTempFolder Temp{"aes"};
    const Bytes Plain = RandomBytes(1000003);
    WriteFile(Temp.PathOf("x.txt"), Plain);
    CipherFile(Temp.PathOf("x.txt"), Temp.PathOf("x.txt.DorvaKess"), Key16, 16, true);
    EXPECT_TRUE(ReadFile(Temp.PathOf("x.txt.DorvaKess")) == Expected(Plain)) << "encrypted file";
    CipherFile(Temp.PathOf("x.txt.DorvaKess"), Temp.PathOf("back.txt"), Key16, 16, false);
    EXPECT_TRUE(ReadFile(Temp.PathOf("back.txt")) == Plain) << "decrypted file";
}

INSTANTIATE_TEST_SUITE_P(AllPaths, CipherFormatOnPath,
                         testing::ValuesIn(aes::AllPaths().begin(), aes::AllPaths().end()),
                         [](const auto& Info) { return std::string(Info.param->Name); });

TEST(CipherStream, CountBlockCarriesTheLeftOverBytes)
{
    EXPECT_EQ(Cipher({}, true), EncryptedZeroBlock()) << "empty input: the encryption of 16 zero bytes";
    const Bytes Sixteen = RandomBytes(16);
    const Bytes Enc16 = Cipher(Sixteen, true);
    EXPECT_EQ(Bytes(Enc16.begin() + 16, Enc16.end()), EncryptedZeroBlock());

    // 17 bytes: the count block deciphers to the last byte, zeros and 1.
    const Bytes Enc17 = Cipher(RandomBytes(17, 7), true);
    Bytes Count(Enc17.begin() + 16, Enc17.end());
    CipherBlock(Context(Bytes(Key16, Key16 + 16), false), Count.data());
    EXPECT_EQ(Count[0], RandomBytes(17, 7)[16]);
    EXPECT_EQ(Count[15], 1);
    EXPECT_TRUE(std::all_of(Count.begin() + 1, Count.begin() + 15, [](uint8_t b) { return b == 0; }));
}

TEST(CipherStream, DecryptionIgnoresBytesPastTheLastWholeBlock)
{
    const Bytes Plain = RandomBytes(20);
    Bytes Encrypted = Cipher(Plain, true);
    ASSERT_EQ(Encrypted.size(), 32u);
    Encrypted.resize(40, 0xAA);
    EXPECT_EQ(Cipher(Encrypted, false), Plain);
}

TEST(CipherStream, RejectsInputsThatAreNotInTheFormat)
{
    const Bytes Valid = Cipher(RandomBytes(30), true);
    struct Case {
        const char* What;
        Bytes Input;
    };
    Bytes WrongKey(16, 0x11);
    // A count block whose plain form is zeros but for the given bytes.
    auto CountBlock = [](std::initializer_list<std::pair<int, uint8_t>> Set) {
        Bytes b(16, 0);
        for (auto [At, Value] : Set) b[size_t(At)] = Value;
        CipherBlock(Context(Bytes(Key16, Key16 + 16), true), b.data());
        return b;
    };
    const Case Cases[] = {
        {"empty", {}},
        {"shorter than a block", Bytes(Valid.begin(), Valid.begin() + 15)},
        {"count above 15", CountBlock({{15, 16}})},
        {"count 3 but a stray byte after the data", CountBlock({{15, 3}, {9, 1}})},
        {"count 3 and a stray byte right after the data", CountBlock({{15, 3}, {3, 1}})},
        {"count 0 and a stray byte just before the count", CountBlock({{15, 0}, {14, 1}})},
        {"count 14 and a stray byte just before the count", CountBlock({{15, 14}, {14, 1}})},
    };
    for (const Case& c : Cases) {
        EXPECT_THROW(Cipher(c.Input, false), ECipherException) << c.What;
    }
    try {
        Cipher({}, false);
        ADD_FAILURE() << "an empty input was accepted";
    } catch (const ECipherException& e) {
        EXPECT_STREQ(e.what(), "Invalid file format");
    }
    // A wrong key almost never yields a count block of the format's shape.
    int Accepted = 0;
    for (uint8_t k = 0; k < 64; ++k) {
        WrongKey[0] = k;
        try {
            Cipher(Valid, false, WrongKey.data());
            ++Accepted;
        } catch (const ECipherException&) {
        }
    }
    EXPECT_LE(Accepted, 2);
}

// A stream that claims more data than it has, as a file that shrinks while
// it is read; and one that takes only so many bytes, as a full disk.
class ShortStream : public TStream {
public:
    ShortStream(Bytes Data, int64_t ClaimedSize, size_t WriteLimit = SIZE_MAX)
        : FData(std::move(Data)), FClaimed(ClaimedSize), FLimit(WriteLimit)
    {
    }
    int64_t Size() const override { return FClaimed; }
    int64_t Position() const override { return int64_t(FPos); }
    void SetPosition(int64_t p) override { FPos = size_t(p); }
    size_t Read(void* Buffer, size_t Count) override
    {
        size_t n = std::min(Count, FData.size() - std::min(FPos, FData.size()));
        std::memcpy(Buffer, FData.data() + std::min(FPos, FData.size()), n);
        FPos += n;
        return n;
    }
    size_t Write(const void* Buffer, size_t Count) override
    {
        size_t n = std::min(Count, FLimit - FWritten.size());
        FWritten.insert(FWritten.end(), static_cast<const uint8_t*>(Buffer), static_cast<const uint8_t*>(Buffer) + n);
        return n;
    }
    Bytes FWritten;

private:
    Bytes FData;
    size_t FPos = 0;
    int64_t FClaimed;
    size_t FLimit;
};

// An input that holds 100 bytes but claims more: the six whole blocks it
// had are transformed and written, then the operation raises. A claimed
// size beyond 32 bits of blocks must not wrap into a short or empty run.
TEST(CipherStream, ShortReadRaisesAndKeepsWhatWasWritten)
{
    struct Case {
        int64_t Claimed;
        bool Encrypt;
    };
    const Case Cases[] = {
        {500, true},
        {500, false},
        {(int64_t(1) << 35) + 5, true},    // 2^31 whole blocks and 5 bytes
        {(int64_t(1) << 35) + 16, false},  // 2^31 data blocks and the count block
    };
    const Bytes Data = RandomBytes(100);
    for (const Case& c : Cases) {
        SCOPED_TRACE(testing::Message() << "claims " << c.Claimed << (c.Encrypt ? ", encrypt" : ", decrypt"));
        ShortStream In(Data, c.Claimed);
        TMemoryStream Out;
        EXPECT_THROW(CipherStream(In, Out, Key16, 16, c.Encrypt), ECipherException);
        Bytes Whole(Data.begin(), Data.begin() + 96);
        aes::TablePath.Blocks(Context(Bytes(Key16, Key16 + 16), c.Encrypt), Whole.data(), 6);
        EXPECT_EQ(Out.Data(), Whole) << "the six whole blocks that were read";
    }
}

TEST(CipherStream, IncompleteWriteRaises)
{
    for (size_t Limit : {size_t(0), size_t(40), size_t(200000)}) {
        const Bytes Plain = RandomBytes(300000);
        ShortStream In(Plain, int64_t(Plain.size()));
        ShortStream Out({}, 0, Limit);
        EXPECT_THROW(CipherStream(In, Out, Key16, 16, true), EWriteError) << "limit " << Limit;
    }
}

// ---- Progress ------------------------------------------------------------------------

std::vector<std::pair<int64_t, int64_t>> Calls;
void Record(int64_t Position, int64_t Size) { Calls.emplace_back(Position, Size); }

class Progress : public testing::Test {
protected:
    void SetUp() override
    {
        Calls.clear();
        ProgressHook = Record;
    }
    void TearDown() override { ProgressHook = nullptr; }
};

TEST_F(Progress, ReportsEverySixtyFourInputBytesThenOnceAtTheEnd)
{
    using Trace = std::vector<std::pair<int64_t, int64_t>>;
    struct Case {
        size_t Length;
        bool Encrypt;
        Trace Expected;
    };
    const Case Cases[] = {
        {100, true, {{64, 100}, {100, 100}}},
        {64, true, {{64, 64}, {64, 64}}},
        {0, true, {{0, 0}}},
        {16, false, {{16, 16}}},            // the encryption of nothing
        {80, false, {{64, 80}, {80, 80}}},  // 4 data blocks, then the count block
        {40, false, {{32, 40}}},            // 8 trailing bytes never read
    };
    for (const Case& c : Cases) {
        Calls.clear();
        Bytes In = c.Encrypt ? RandomBytes(c.Length) : Bytes();
        if (!c.Encrypt) {
            ProgressHook = nullptr;
            In = Cipher(RandomBytes(c.Length / 16 * 16 - 16), true);
            In.resize(c.Length, 0);
            ProgressHook = Record;
        }
        Cipher(In, c.Encrypt);
        EXPECT_EQ(Calls, c.Expected) << c.Length << (c.Encrypt ? " encrypt" : " decrypt");
    }
}

// Several buffer-fulls: the positions must still step by 64 with no gap or repeat.
TEST_F(Progress, PositionsAreExactAcrossBufferBoundaries)
{
    const size_t Length = 3 * 131072 + 100;
    Cipher(RandomBytes(Length), true);
    ASSERT_EQ(Calls.size(), Length / 64 + 1);
    for (size_t i = 0; i + 1 < Calls.size(); ++i) ASSERT_EQ(Calls[i].first, int64_t(64 * (i + 1)));
    EXPECT_EQ(Calls.back(), std::make_pair(int64_t(Length), int64_t(Length)));
}

// An input of zeros of any claimed size, and an output that only counts.
class ZeroStream : public TStream {
public:
    explicit ZeroStream(int64_t Size) : FSize(Size) {}
    int64_t Size() const override { return FSize; }
    int64_t Position() const override { return FPos; }
    void SetPosition(int64_t p) override { FPos = p; }
    size_t Read(void* Buffer, size_t Count) override
    {
        size_t n = size_t(std::min<int64_t>(int64_t(Count), FSize - FPos));
        std::memset(Buffer, 0, n);
        FPos += int64_t(n);
        return n;
    }
    size_t Write(const void*, size_t Count) override
    {
        FPos += int64_t(Count);
        return Count;
    }

private:
    int64_t FSize;
    int64_t FPos = 0;
};

int64_t LastPosition, CallCount;
bool Monotonic;
void Track(int64_t Position, int64_t)
{
    Monotonic = Monotonic && Position >= LastPosition;
    LastPosition = Position;
    ++CallCount;
}

TEST(ProgressBeyondTwoGiB, PositionsAndSizeAreNotTruncated)
{
    const int64_t Size = (int64_t(1) << 31) + 4096 + 5;
    LastPosition = 0, CallCount = 0, Monotonic = true;
    ProgressHook = Track;
    ZeroStream In(Size), Out(0);
    CipherStream(In, Out, Key16, 16, true);
    ProgressHook = nullptr;
    EXPECT_TRUE(Monotonic);
    EXPECT_EQ(LastPosition, Size);
    EXPECT_EQ(CallCount, Size / 64 + 1);
    EXPECT_EQ(Out.Position(), (Size / 16 + 1) * 16);
}

// ---- Files ---------------------------------------------------------------------------

// (The round trip through files is tested on every path, above.)
class CipherFileTest : public testing::Test {
protected:
    std::string PathOf(const char* Name) const { return Temp.PathOf(Name); }

    test::TTempFolder Temp{"aes"};
};

TEST_F(CipherFileTest, MissingInputRaisesOpenErrorAndCreatesNothing)
{
    try {
        CipherFile(PathOf("missing"), PathOf("out"), Key16, 16, true);
        FAIL() << "no exception";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Cannot open file \"" + PathOf("missing") + "\". ", 0), 0u) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(PathOf("out")));
}

TEST_F(CipherFileTest, OutputThatCannotBeCreatedRaisesCreateError)
{
    WriteFile(PathOf("in"), RandomBytes(10));
    const std::string Out = PathOf("no-such-folder") + "/out";
    try {
        CipherFile(PathOf("in"), Out, Key16, 16, true);
        FAIL() << "no exception";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Cannot create file \"" + Out + "\". ", 0), 0u) << e.what();
    }
    EXPECT_EQ(ReadFile(PathOf("in")).size(), 10u);
}

TEST_F(CipherFileTest, FailedDecryptionLeavesInputAndNoOutput)
{
    WriteFile(PathOf("short.DorvaKess"), RandomBytes(15));
    EXPECT_THROW(CipherFile(PathOf("short.DorvaKess"), PathOf("short"), Key16, 16, false), ECipherException);
    EXPECT_EQ(ReadFile(PathOf("short.DorvaKess")).size(), 15u);
    EXPECT_FALSE(std::filesystem::exists(PathOf("short")));
    EXPECT_FALSE(std::filesystem::exists(PathOf("short.unfinished")));
}

// ---- Files read ahead and written behind -----------------------------------------------

// Files through the pipe, in both directions: the bytes and the progress
// calls are exactly those of the one-buffer path. The sizes: one chunk
// (no helper thread), two chunks with a short last one (the helper's), an
// odd and an even number of chunks with a short last one.
TEST_F(CipherFileTest, OverlappedFilesGiveTheBytesAndProgressOfTheOneBufferPath)
{
    const size_t MiB = 1 << 20;
    struct TRun {
        Bytes Out;
        std::vector<std::pair<int64_t, int64_t>> Calls;
    };
    const auto Run = [&](const std::string& In, bool Encrypt, bool Overlapped) {
        aes::SetOverlapped(Overlapped);
        Calls.clear();
        ProgressHook = Record;
        CipherFile(In, PathOf("out"), Key16, 16, Encrypt);
        ProgressHook = nullptr;
        aes::SetOverlapped(true);
        return TRun{ReadFile(PathOf("out")), std::move(Calls)};
    };
    for (const size_t Size : {size_t(100 * 1024 + 3), MiB + 40, 2 * MiB - 16, 2 * MiB, 4 * MiB + 100, 9 * MiB + 17}) {
        SCOPED_TRACE(testing::Message() << Size << " bytes");
        const Bytes Plain = RandomBytes(Size, uint32_t(Size));
        WriteFile(PathOf("plain"), Plain);
        const TRun Encrypted = Run(PathOf("plain"), true, true);
        const TRun Reference = Run(PathOf("plain"), true, false);
        EXPECT_TRUE(Encrypted.Out == Reference.Out) << "encrypted bytes";
        EXPECT_EQ(Encrypted.Calls, Reference.Calls) << "progress when encrypting";
        ASSERT_EQ(Encrypted.Calls.size(), Size / 64 + 1);

        WriteFile(PathOf("encrypted"), Encrypted.Out);
        const TRun Decrypted = Run(PathOf("encrypted"), false, true);
        const TRun Back = Run(PathOf("encrypted"), false, false);
        EXPECT_TRUE(Decrypted.Out == Plain) << "decrypted bytes";
        EXPECT_EQ(Decrypted.Calls, Back.Calls) << "progress when decrypting";
    }
}

// ---- Progress of its own, two operations at once -----------------------------------

std::atomic<int> HookCalls{0};
void CountHookCall(int64_t, int64_t) { ++HookCalls; }

// Two file operations on two threads at once, one encrypting and one
// decrypting, large enough for the helper thread, each with a progress of
// its own: each sees exactly its own positions and size, on its own thread,
// and every percentage once; the process-wide hook sees nothing.
TEST_F(CipherFileTest, TwoOperationsAtOnceEachReportToTheirOwnProgress)
{
    using Trace = std::vector<std::pair<int64_t, int64_t>>;
    // Holds each operation at its first call until the other has made its
    // own, so that both are under way together (or ten seconds have passed).
    struct TMeeting {
        std::mutex Lock;
        std::condition_variable Met;
        int Arrived = 0;
        bool Arrive()
        {
            std::unique_lock Hold(Lock);
            ++Arrived;
            Met.notify_all();
            return Met.wait_for(Hold, std::chrono::seconds(10), [&] { return Arrived == 2; });
        }
    } Meeting;
    struct TRecorder final : TCipherProgress {
        TMeeting& Meeting;
        explicit TRecorder(TMeeting& M) : Meeting(M) {}
        bool Met = false;
        Trace Calls;
        std::set<std::thread::id> Threads;
        TPercentThrottle Throttle;
        std::vector<int> Percents;
        void Reached(int64_t Position, int64_t Size) override
        {
            if (Calls.empty()) Met = Meeting.Arrive();
            Calls.emplace_back(Position, Size);
            Threads.insert(std::this_thread::get_id());
            if (const int Percent = Throttle.Changed(Position, Size); Percent >= 0) Percents.push_back(Percent);
        }
    };
    // Every multiple of 64 up to the end of the data blocks, then the end.
    const auto Expected = [](int64_t Size, int64_t DataEnd) {
        Trace t;
        for (int64_t p = 64; p <= DataEnd; p += 64) t.emplace_back(p, Size);
        t.emplace_back(Size, Size);
        return t;
    };
    std::vector<int> EveryPercent(101);
    std::iota(EveryPercent.begin(), EveryPercent.end(), 0);

    const int64_t PlainSize = (3 << 20) + 17, OtherSize = (2 << 20) + 100;
    WriteFile(PathOf("a"), RandomBytes(size_t(PlainSize), 7));
    WriteFile(PathOf("b"), RandomBytes(size_t(OtherSize), 8));
    CipherFile(PathOf("b"), PathOf("b.DorvaKess"), Key16, 16, true);
    const int64_t EncryptedSize = (OtherSize / 16 + 1) * 16;

    HookCalls = 0;
    ProgressHook = CountHookCall;
    TRecorder A(Meeting), B(Meeting);
    std::thread::id ThreadA, ThreadB;
    std::thread RunA([&] {
        ThreadA = std::this_thread::get_id();
        CipherFile(PathOf("a"), PathOf("a.DorvaKess"), Key16, 16, true, false, &A);
    });
    std::thread RunB([&] {
        ThreadB = std::this_thread::get_id();
        CipherFile(PathOf("b.DorvaKess"), PathOf("b.back"), Key16, 16, false, false, &B);
    });
    RunA.join();
    RunB.join();
    ProgressHook = nullptr;

    EXPECT_TRUE(A.Met && B.Met) << "the two operations were not under way at once";
    EXPECT_EQ(HookCalls, 0) << "the process-wide hook was called";
    EXPECT_TRUE(A.Calls == Expected(PlainSize, PlainSize / 16 * 16)) << "encrypting: " << A.Calls.size() << " calls";
    EXPECT_TRUE(B.Calls == Expected(EncryptedSize, EncryptedSize - 16)) << "decrypting: " << B.Calls.size() << " calls";
    EXPECT_EQ(A.Threads, std::set{ThreadA});
    EXPECT_EQ(B.Threads, std::set{ThreadB});
    EXPECT_EQ(A.Percents, EveryPercent);
    EXPECT_EQ(B.Percents, EveryPercent);
    EXPECT_TRUE(ReadFile(PathOf("b.back")) == ReadFile(PathOf("b")));
}

// Fails the N-th read or write of files whose name ends so; safe to call
// from the pipe's helper thread.
class TNthFails : public TFileFaults {
public:
    TNthFails(TFileOp Op, int N, std::string Name) : FOp(Op), FN(N), FName(std::move(Name)) { FileFaults = this; }
    ~TNthFails() override { FileFaults = nullptr; }
    bool Fails(TFileOp Op, const std::string& Path) override
    {
        return Op == FOp && Path.ends_with(FName) && FCount.fetch_add(1) + 1 == FN;
    }

private:
    const TFileOp FOp;
    const int FN;
    const std::string FName;
    std::atomic<int> FCount{0};
};

// A read or a write failing while other chunks are on their way: the
// operation raises, the input is as it was, and neither the output nor its
// temporary file is left.
TEST_F(CipherFileTest, FailureWhileChunksAreInFlightKeepsTheInputAndLeavesNoOutput)
{
    struct Case {
        TFileOp Op;
        int N;  // of the 1 MiB reads of the input, or the writes of the output
        const char* What;
    };
    const Case Cases[] = {
        {TFileOp::Read, 1, "the first read"},
        {TFileOp::Read, 4, "a read with both threads under way"},
        {TFileOp::Read, 6, "the read of the last chunk"},
        {TFileOp::Write, 1, "the first write"},
        {TFileOp::Write, 3, "a write with chunks read behind it"},
        {TFileOp::Write, 6, "the write of the last chunk"},
    };
    const Bytes Plain = RandomBytes((6 << 20) + 5);
    WriteFile(PathOf("x"), Plain);
    CipherFile(PathOf("x"), PathOf("x.DorvaKess"), Key16, 16, true);
    const Bytes Encrypted = ReadFile(PathOf("x.DorvaKess"));
    for (const Case& c : Cases)
        for (const bool Encrypt : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.What << (Encrypt ? ", encrypting" : ", decrypting"));
            const std::string In = PathOf(Encrypt ? "x" : "x.DorvaKess"), Out = PathOf(Encrypt ? "y.DorvaKess" : "y");
            {
                TNthFails Seam(c.Op, c.N, c.Op == TFileOp::Read ? In : Out + ".unfinished");
                if (c.Op == TFileOp::Read) EXPECT_THROW(CipherFile(In, Out, Key16, 16, Encrypt), EReadError);
                else EXPECT_THROW(CipherFile(In, Out, Key16, 16, Encrypt), EWriteError);
            }
            EXPECT_TRUE(ReadFile(In) == (Encrypt ? Plain : Encrypted)) << "the input changed";
            EXPECT_FALSE(std::filesystem::exists(Out)) << "an output was left";
            EXPECT_FALSE(std::filesystem::exists(Out + ".unfinished")) << "the temporary file was left";
        }
}

}  // namespace
}  // namespace dk
