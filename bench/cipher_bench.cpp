// In-memory throughput of CipherStream on each block path, against a bare
// pass of the same path over a buffer of the same size (no streams, no
// progress): in the cache (256 KiB) and beyond it (16 MiB).
#include <benchmark/benchmark.h>

#include <vector>

#include "classlib/Streams.h"
#include "crypto/aes.h"
#include "crypto/aes_paths.h"

namespace {

using namespace dk;

const uint8_t Key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// A progress that does nothing: the cost of its calls alone.
class TNoProgress final : public TCipherProgress {
public:
    void Reached(int64_t, int64_t) override {}
};

void BM_CipherStream(benchmark::State& State, const aes::CipherPath* Path, bool Encrypt, bool WithProgress)
{
    if (!Path->Available()) {
        State.SkipWithError("path not available on this processor");
        return;
    }
    aes::SelectPath(Path->Name);
    const size_t Size = size_t(State.range(0));
    TMemoryStream In, Out;
    std::vector<uint8_t> Data(Size, 0x5A);
    In.WriteFully(Data.data(), Data.size());
    if (!Encrypt) {
        In.SetPosition(0);
        CipherStream(In, Out, Key, 16, true);
        In.Clear();
        In.WriteFully(Out.Data().data(), Out.Data().size());
    }
    Out.WriteFully(Data.data(), Data.size() + 16);  // reserve once: measure the cipher, not growth
    TNoProgress Progress;
    for (auto _ : State) {
        In.SetPosition(0);
        Out.SetPosition(0);
        CipherStream(In, Out, Key, 16, Encrypt, WithProgress ? &Progress : nullptr);
        benchmark::ClobberMemory();
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Size));
}

void BM_BareBlocks(benchmark::State& State, const aes::CipherPath* Path)
{
    if (!Path->Available()) {
        State.SkipWithError("path not available on this processor");
        return;
    }
    CipherContext C;
    InitCipherKey(Key, 16, C, true);
    std::vector<uint8_t> Data(size_t(State.range(0)), 0x5A);
    for (auto _ : State) {
        Path->Blocks(C, Data.data(), Data.size() / 16);
        benchmark::ClobberMemory();
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * State.range(0));
}

int Register()
{
    for (const aes::CipherPath* Path : aes::AllPaths()) {
        const std::string Name = Path->Name;
        // 256 KiB stays in the cache, as openssl speed's buffer does; 16 MiB does not.
        for (int Size : {1 << 18, 1 << 24}) {
            benchmark::RegisterBenchmark(("CipherStream/encrypt/" + Name).c_str(), BM_CipherStream, Path, true, false)
                ->Arg(Size);
            benchmark::RegisterBenchmark(("CipherStream/decrypt/" + Name).c_str(), BM_CipherStream, Path, false, false)
                ->Arg(Size);
            benchmark::RegisterBenchmark(("CipherStream/encrypt+progress/" + Name).c_str(), BM_CipherStream, Path, true,
                                         true)
                ->Arg(Size);
            benchmark::RegisterBenchmark(("Blocks/" + Name).c_str(), BM_BareBlocks, Path)->Arg(Size);
        }
    }
    return 0;
}
const int Registered = Register();

}  // namespace

BENCHMARK_MAIN();
