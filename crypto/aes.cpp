// Key set-up, the choice of block path, and the stream and file operations
// of the encrypted format.
#include "crypto/aes.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

#include "base/wipe.h"
#include "classlib/Files.h"
#include "classlib/StreamPipe.h"
#include "classlib/Streams.h"
#include "crypto/aes_paths.h"

namespace dk {

std::atomic<TProgressHook> ProgressHook{nullptr};

// ---- Key set-up --------------------------------------------------------------
//
// Nk = KeySize div 4, clamped to 4..8; Nr = Nk + 6. The cipher key is the
// first 4*Nk bytes of Key padded with zeros. The expansion follows FIPS-197
// with one difference that existing files depend on: the extra SubWord at
// i mod Nk = 4 applies whenever Nk is neither 4 nor 6 (so also for Nk = 5).

void InitCipherKey(const uint8_t* Key, int32_t KeySize, CipherContext& Context, bool Encrypt)
{
    std::memset(&Context, 0, sizeof Context);
    Context.Encrypt = Encrypt;
    if (KeySize > 0) std::memcpy(Context.RoundKeys, Key, std::min<size_t>(size_t(KeySize), sizeof Context.RoundKeys));

    const int Nk = std::clamp(KeySize / 4, 4, 8);
    const int Nr = Nk + 6;
    Context.Rounds = Nr;

    uint8_t* w = Context.RoundKeys;  // word i is bytes 4i..4i+3
    uint8_t Rcon = 1;
    for (int i = Nk; i < 4 * (Nr + 1); ++i) {
        uint8_t t[4];
        std::memcpy(t, w + 4 * (i - 1), 4);
        if (i % Nk == 0) {
            uint8_t t0 = t[0];
            t[0] = uint8_t(aes::SubByte(t[1]) ^ Rcon);
            t[1] = aes::SubByte(t[2]);
            t[2] = aes::SubByte(t[3]);
            t[3] = aes::SubByte(t0);
            Rcon = uint8_t((Rcon << 1) ^ ((Rcon & 0x80) ? 0x1B : 0));
        } else if (Nk != 4 && Nk != 6 && i % Nk == 4) {
            for (auto& b : t) b = aes::SubByte(b);
        }
        for (int j = 0; j < 4; ++j) w[4 * i + j] = uint8_t(w[4 * (i - Nk) + j] ^ t[j]);
    }

    // The equivalent inverse cipher's keys for the AES instructions (see
    // CipherContext), made once per key.
    if (!Encrypt) {
        for (int r = 0; r <= Nr; ++r) {
            uint8_t* k = Context.InverseKeys + 16 * r;
            std::memcpy(k, Context.RoundKeys + 16 * (Nr - r), 16);
            if (r != 0 && r != Nr) aes::InvMixColumns(k);
        }
    }
}

// ---- Block paths ---------------------------------------------------------------

namespace aes {
namespace {

constexpr const CipherPath* Paths[] = {
#ifdef DK_HAVE_X86_PATHS
    &VaesPath,
    &AesNiPath,
#endif
    &TablePath,
};

// The table path comes last and runs on every processor (its Available
// always holds), so the first available path is always found.
static_assert(Paths[std::size(Paths) - 1] == &TablePath);

const CipherPath* Fastest()
{
    return *std::find_if(std::begin(Paths), std::end(Paths), [](const CipherPath* p) { return p->Available(); });
}

std::atomic<const CipherPath*>& Active()
{
    static std::atomic<const CipherPath*> Path{Fastest()};
    return Path;
}

}  // namespace

std::span<const CipherPath* const> AllPaths() { return Paths; }

const CipherPath& ActivePath() { return *Active().load(std::memory_order_relaxed); }

bool SelectPath(std::string_view Name)
{
    for (const CipherPath* p : Paths)
        if (Name == p->Name && p->Available()) {
            Active().store(p, std::memory_order_relaxed);
            return true;
        }
    return false;
}

}  // namespace aes

void CipherBlock(const CipherContext& Context, uint8_t Block[16]) { aes::ActivePath().Blocks(Context, Block, 1); }

// ---- Stream operations ---------------------------------------------------------
//
// The data blocks go one of three ways, all with the same bytes and the same
// progress calls:
//  - between two streams in memory, straight from one to the other through
//    the block path, a chunk at a time;
//  - between files (any other streams), through StreamPipe: this thread
//    and a helper take the chunks in turn, each reading, ciphering and
//    writing its own, and this thread runs the hook (a file of one chunk
//    goes without the helper);
//  - when overlapping is off (a reference for measuring), a chunk at a
//    time through one buffer: read, cipher, write.
// Progress is reported as if the blocks went one at a time: after a chunk
// is written, the operation's progress gets every position in it that is a
// multiple of ProgressStep, on the calling thread.

namespace {

constexpr size_t ChunkBlocks = 8192;  // 128 KiB

std::atomic<bool> OverlapOn{true};

}  // namespace

void aes::SetOverlapped(bool On) { OverlapOn.store(On, std::memory_order_relaxed); }

bool aes::Overlapped() { return OverlapOn.load(std::memory_order_relaxed); }

namespace {

// The progress of an operation given none of its own: ProgressHook as it
// was when the operation began, if any.
class THookProgress final : public TCipherProgress {
public:
    THookProgress() : FHook(ProgressHook.load(std::memory_order_relaxed)) {}
    bool Set() const { return FHook != nullptr; }
    void Reached(int64_t Position, int64_t Size) override { FHook(Position, Size); }

private:
    const TProgressHook FHook;
};

class CipherRun {
public:
    CipherRun(TStream& In, TStream& Out, const uint8_t* Key, int32_t KeySize, bool Encrypt, TCipherProgress* Progress)
        : FIn(In), FOut(Out), FSize(In.Size()), FProgress(Progress ? Progress : FHook.Set() ? &FHook : nullptr)
    {
        InitCipherKey(Key, KeySize, FContext, Encrypt);
    }

    ~CipherRun()
    {
        SecureWipe(FContext);
        if (FBuffer) SecureWipe(FBuffer.get(), FBufferSize);
    }

    CipherRun(const CipherRun&) = delete;
    CipherRun& operator=(const CipherRun&) = delete;

    int64_t Size() const { return FSize; }

    // Reads, transforms and writes Count whole blocks. A short read still
    // writes the whole blocks it got, then raises.
    void DataBlocks(int64_t Count)
    {
        if (Count <= 0) return;
        const aes::CipherPath& Path = aes::ActivePath();
        if (!aes::Overlapped()) BufferedBlocks(Path, Count);
        else if (FIn.InMemory() && FOut.InMemory()) MemoryBlocks(Path, Count);
        else OverlappedBlocks(Path, Count);
    }

    // Reads exactly Count bytes into Block; anything less raises.
    void ReadExact(uint8_t* Block, size_t Count)
    {
        size_t Got = ReadIn(Block, Count);
        FPosition += int64_t(Got);
        if (Got != Count) throw ECipherException();
    }

    void Transform(uint8_t Block[16]) { CipherBlock(FContext, Block); }

    void Write(const uint8_t* Data, size_t Count) { FOut.WriteFully(Data, Count); }

    void FinalProgress() const
    {
        if (FProgress) FProgress->Reached(FPosition, FSize);
    }

private:
    void BufferedBlocks(const aes::CipherPath& Path, int64_t Count)
    {
        FBufferSize = size_t(std::min<int64_t>(Count, ChunkBlocks)) * 16;
        FBuffer = std::make_unique_for_overwrite<uint8_t[]>(FBufferSize);
        while (Count > 0) {
            size_t Want = size_t(std::min<int64_t>(Count, ChunkBlocks)) * 16;
            size_t Got = ReadIn(FBuffer.get(), Want);
            size_t Whole = Got / 16 * 16;
            Path.Blocks(FContext, FBuffer.get(), Whole / 16);
            FOut.WriteFully(FBuffer.get(), Whole);
            Advance(Whole);
            if (Got != Want) throw ECipherException();
            Count -= int64_t(Want / 16);
        }
    }

    void MemoryBlocks(const aes::CipherPath& Path, int64_t Count)
    {
        while (Count > 0) {
            const size_t Want = size_t(std::min<int64_t>(Count, ChunkBlocks)) * 16;
            size_t Got = Want;
            const uint8_t* From = FIn.ReadSpan(Got);
            const size_t Whole = Got / 16 * 16;
            Path.BlocksTo(FContext, From, FOut.WriteSpan(Whole), Whole / 16);
            Advance(Whole);
            if (Got != Want) throw ECipherException();
            Count -= int64_t(Want / 16);
        }
    }

    void OverlappedBlocks(const aes::CipherPath& Path, int64_t Count)
    {
        const TPipeSteps Steps{
            [&](uint8_t* Data, size_t Length) { Path.Blocks(FContext, Data, Length / 16); },
            [&](size_t Written) { Advance(Written); },
        };
        const int64_t Got = PipeChunks(FIn, FOut, Count * 16, Steps);
        if (Got != Count * 16) throw ECipherException();
    }

    // A read error of the input is not a short read: it passes on as what
    // it is (EReadError), so that nobody takes a whole file on a failing
    // disk for a damaged one.
    size_t ReadIn(uint8_t* Buffer, size_t Count) { return FIn.ReadFully(Buffer, Count); }

    void Advance(size_t Bytes)
    {
        const int64_t From = FPosition;
        FPosition += int64_t(Bytes);
        if (!FProgress) return;
        for (int64_t p = (From / ProgressStep + 1) * ProgressStep; p <= FPosition; p += ProgressStep)
            FProgress->Reached(p, FSize);
    }

    TStream& FIn;
    TStream& FOut;
    const int64_t FSize;
    THookProgress FHook;
    TCipherProgress* const FProgress;
    int64_t FPosition = 0;
    CipherContext FContext;
    std::unique_ptr<uint8_t[]> FBuffer;
    size_t FBufferSize = 0;
};

void EncryptStream(CipherRun& Run)
{
    const int64_t q = Run.Size() / 16;
    const size_t r = size_t(Run.Size() % 16);
    Run.DataBlocks(q);

    uint8_t Block[16] = {};
    WipeOnExit Wipe(Block);
    Run.ReadExact(Block, r);
    Block[15] = uint8_t(r);
    Run.Transform(Block);
    Run.Write(Block, 16);
    Run.FinalProgress();
}

// A deciphered count block as the format writes it: a count of 0..15 in
// byte 15, zeros from the end of the left-over bytes up to byte 14.
bool IsCountBlock(const uint8_t Block[16])
{
    const uint8_t n = Block[15];
    return n <= 15 && std::all_of(Block + n, Block + 15, [](uint8_t b) { return b == 0; });
}

void DecryptStream(CipherRun& Run)
{
    const int64_t q = Run.Size() / 16;
    Run.DataBlocks(q - 1);

    uint8_t Block[16];
    WipeOnExit Wipe(Block);
    Run.ReadExact(Block, 16);
    Run.Transform(Block);
    // The format writes a count of 0..15 followed by zeros up to byte 14.
    // Anything else comes from a wrong key or a damaged file: refuse it.
    // This is all the format offers, and it is weak: under a wrong key the
    // block is random and passes about once in 255 tries (a count of 15
    // leaves only byte 15 to check), and then the caller gets garbage of
    // 16(q-1) to 16(q-1)+15 bytes as if it were the plain text. Damage to
    // the data blocks is not seen at all. Existing files fix the format, so
    // a stronger check cannot be added here.
    if (!IsCountBlock(Block)) throw ECipherException();
    Run.Write(Block, Block[15]);
    Run.FinalProgress();
}

}  // namespace

void CipherStream(TStream& InStream, TStream& OutStream, const uint8_t* Key, int32_t KeySize, bool Encrypt,
                  TCipherProgress* Progress)
{
    CipherRun Run(InStream, OutStream, Key, KeySize, Encrypt, Progress);
    if (Encrypt) EncryptStream(Run);
    else DecryptStream(Run);
}

void CipherFile(const std::string& InPath, const std::string& OutPath, const uint8_t* Key, int32_t KeySize,
                bool Encrypt, bool KeepExistingOutput, TCipherProgress* Progress)
{
    TFileStream In(InPath, TFileMode::OpenRead);
    TReplacingFile Out(OutPath, KeepExistingOutput);  // closed before In, on every path
    CipherStream(In, Out.Stream(), Key, KeySize, Encrypt, Progress);
    Out.Commit();
}

bool CountBlockOpens(TStream& InStream, const uint8_t* Key, int32_t KeySize)
{
    const int64_t q = InStream.Size() / 16;
    if (q == 0) return false;
    uint8_t Block[16];
    WipeOnExit Wipe(Block);
    InStream.SetPosition(16 * (q - 1));
    if (InStream.ReadFully(Block, 16) != 16) return false;
    CipherContext Context;
    WipeOnExit WipeContext(Context);
    InitCipherKey(Key, KeySize, Context, false);
    CipherBlock(Context, Block);
    return IsCountBlock(Block);
}

}  // namespace dk
