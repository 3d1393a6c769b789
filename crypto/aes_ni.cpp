// The AES-NI path: eight independent blocks in flight, so that the latency of
// each round instruction is hidden. Compiled with target attributes, so the
// rest of the program builds and runs on processors without AES-NI.
#include "crypto/aes_paths.h"

#ifdef DK_HAVE_X86_PATHS
#include <immintrin.h>

#include "base/wipe.h"
#include "crypto/cpu.h"

#define DK_TARGET_AESNI __attribute__((target("aes,sse2")))

namespace dk::aes {
namespace {

DK_TARGET_AESNI inline __m128i LoadRoundKey(const CipherContext& C, int r)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(C.RoundKeys + 16 * r));
}

// Round keys for the hardware: as they stand for encryption; for decryption
// in reverse order, the inner ones through InvMixColumns (the equivalent
// inverse cipher of FIPS-197, 5.3.5), which gives the same result as the
// straight inverse cipher with the plain schedule.
DK_TARGET_AESNI void LoadKeys(const CipherContext& C, __m128i* k)
{
    const int Nr = C.Rounds;
    auto Key = [&](int r) DK_TARGET_AESNI { return LoadRoundKey(C, r); };
    if (C.Encrypt) {
        for (int r = 0; r <= Nr; ++r) k[r] = Key(r);
    } else {
        k[0] = Key(Nr);
        for (int r = 1; r < Nr; ++r) k[r] = _mm_aesimc_si128(Key(Nr - r));
        k[Nr] = Key(0);
    }
}

template <bool Encrypt>
DK_TARGET_AESNI inline __m128i Round(__m128i b, __m128i k)
{
    return Encrypt ? _mm_aesenc_si128(b, k) : _mm_aesdec_si128(b, k);
}

template <bool Encrypt>
DK_TARGET_AESNI inline __m128i LastRound(__m128i b, __m128i k)
{
    return Encrypt ? _mm_aesenclast_si128(b, k) : _mm_aesdeclast_si128(b, k);
}

template <bool Encrypt>
DK_TARGET_AESNI void Run(const __m128i* k, int Nr, const uint8_t* In, uint8_t* Out, size_t Count)
{
    auto* p = reinterpret_cast<const __m128i*>(In);
    auto* q = reinterpret_cast<__m128i*>(Out);
    for (; Count >= 8; Count -= 8, p += 8, q += 8) {
        __m128i b[8];
        for (int i = 0; i < 8; ++i) b[i] = _mm_xor_si128(_mm_loadu_si128(p + i), k[0]);
        for (int r = 1; r < Nr; ++r)
            for (int i = 0; i < 8; ++i) b[i] = Round<Encrypt>(b[i], k[r]);
        for (int i = 0; i < 8; ++i) _mm_storeu_si128(q + i, LastRound<Encrypt>(b[i], k[Nr]));
    }
    for (; Count; --Count, ++p, ++q) {
        __m128i b = _mm_xor_si128(_mm_loadu_si128(p), k[0]);
        for (int r = 1; r < Nr; ++r) b = Round<Encrypt>(b, k[r]);
        _mm_storeu_si128(q, LastRound<Encrypt>(b, k[Nr]));
    }
}

DK_TARGET_AESNI void NiBlocksTo(const CipherContext& C, const uint8_t* In, uint8_t* Out, size_t Count)
{
    __m128i k[15];
    LoadKeys(C, k);
    if (C.Encrypt) Run<true>(k, C.Rounds, In, Out, Count);
    else Run<false>(k, C.Rounds, In, Out, Count);
    SecureWipe(k);
}

void NiBlocks(const CipherContext& C, uint8_t* Data, size_t Count) { NiBlocksTo(C, Data, Data, Count); }

}  // namespace

const CipherPath AesNiPath{"aesni", cpu::HasAesNi, NiBlocks, NiBlocksTo};

}  // namespace dk::aes
#endif
