// The VAES path: the AES round instructions on 512-bit registers, four
// blocks a register and four registers in flight. Compiled with target
// attributes and chosen only where the processor and the system support it.
#include "crypto/aes_paths.h"

#ifdef DK_HAVE_X86_PATHS
#include <immintrin.h>

#include "base/wipe.h"
#include "crypto/cpu.h"

#define DK_TARGET_VAES __attribute__((target("aes,vaes,avx512f")))

namespace dk::aes {
namespace {

template <bool Encrypt>
DK_TARGET_VAES inline __m512i Round(__m512i b, __m512i k)
{
    return Encrypt ? _mm512_aesenc_epi128(b, k) : _mm512_aesdec_epi128(b, k);
}

template <bool Encrypt>
DK_TARGET_VAES inline __m512i LastRound(__m512i b, __m512i k)
{
    return Encrypt ? _mm512_aesenclast_epi128(b, k) : _mm512_aesdeclast_epi128(b, k);
}

// Whole groups of sixteen blocks; returns how many blocks it did.
template <bool Encrypt>
DK_TARGET_VAES size_t Run(const __m512i* k, int Nr, const uint8_t* In, uint8_t* Out, size_t Count)
{
    auto* p = reinterpret_cast<const __m512i*>(In);
    auto* q = reinterpret_cast<__m512i*>(Out);
    const size_t Done = Count / 16 * 16;
    for (; Count >= 16; Count -= 16, p += 4, q += 4) {
        __m512i b[4];
        for (int i = 0; i < 4; ++i) b[i] = _mm512_xor_si512(_mm512_loadu_si512(p + i), k[0]);
        for (int r = 1; r < Nr; ++r)
            for (int i = 0; i < 4; ++i) b[i] = Round<Encrypt>(b[i], k[r]);
        for (int i = 0; i < 4; ++i) _mm512_storeu_si512(q + i, LastRound<Encrypt>(b[i], k[Nr]));
    }
    return Done;
}

DK_TARGET_VAES void VaesBlocksTo(const CipherContext& C, const uint8_t* In, uint8_t* Out, size_t Count)
{
    const int Nr = C.Rounds;
    // Each round key of the context's direction (InitCipherKey prepared
    // those of decryption) four times over, one copy per lane.
    const uint8_t* Keys = InstructionKeys(C);
    alignas(64) uint8_t Wide[15][64];
    __m512i k[15];
    for (int r = 0; r <= Nr; ++r) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Keys + 16 * r));
        for (int Lane = 0; Lane < 4; ++Lane) _mm_store_si128(reinterpret_cast<__m128i*>(Wide[r] + 16 * Lane), x);
        k[r] = _mm512_load_si512(Wide[r]);
    }
    const size_t Done = C.Encrypt ? Run<true>(k, Nr, In, Out, Count) : Run<false>(k, Nr, In, Out, Count);
    SecureWipe(Wide);
    SecureWipe(k);
    // The last 0 to 15 blocks go through AES-NI, which every VAES processor has.
    if (Done < Count) AesNiPath.BlocksTo(C, In + 16 * Done, Out + 16 * Done, Count - Done);
}

void VaesBlocks(const CipherContext& C, uint8_t* Data, size_t Count) { VaesBlocksTo(C, Data, Data, Count); }

}  // namespace

const CipherPath VaesPath{"vaes", cpu::HasVaes512, VaesBlocks, VaesBlocksTo};

}  // namespace dk::aes
#endif
