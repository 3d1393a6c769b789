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

// The round keys of the context's direction (InitCipherKey prepared those
// of decryption), into registers.
DK_TARGET_AESNI void LoadKeys(const CipherContext& C, __m128i* k)
{
    const uint8_t* Keys = InstructionKeys(C);
    for (int r = 0; r <= C.Rounds; ++r) k[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Keys + 16 * r));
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
