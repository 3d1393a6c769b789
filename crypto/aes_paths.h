// The implementations of the AES block transform, and the choice between
// them. Every path gives byte-identical results; the stream operations use
// the fastest one that this processor offers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "crypto/aes.h"

namespace dk::aes {

struct CipherPath {
    const char* Name;
    bool (*Available)();
    // Enciphers or deciphers Count consecutive blocks in place, in the
    // direction of the context.
    void (*Blocks)(const CipherContext& Context, uint8_t* Data, size_t Count);
    // The same from In to Out, which are the same bytes or do not overlap.
    void (*BlocksTo)(const CipherContext& Context, const uint8_t* In, uint8_t* Out, size_t Count);
};

extern const CipherPath TablePath;  // aes_table.cpp: portable, table-driven
#if defined(__x86_64__) || defined(__i386__)
#define DK_HAVE_X86_PATHS 1
extern const CipherPath AesNiPath;  // aes_ni.cpp: AES-NI, eight blocks in flight
extern const CipherPath VaesPath;   // aes_vaes.cpp: VAES on 512-bit registers
#endif

// The FIPS-197 S-box and InvMixColumns (of one 16-byte round key, in
// place), for the key schedules.
uint8_t SubByte(uint8_t x);
void InvMixColumns(uint8_t Block[16]);

// The round keys that the AES instructions take in the context's direction,
// round key r at 16r: the schedule as it stands to encrypt, the equivalent
// inverse cipher's to decrypt.
inline const uint8_t* InstructionKeys(const CipherContext& Context)
{
    return Context.Encrypt ? Context.RoundKeys : Context.InverseKeys;
}

// Every path compiled into this binary, fastest first.
std::span<const CipherPath* const> AllPaths();

// The path in use: the fastest available one unless SelectPath chose another.
const CipherPath& ActivePath();

// Makes the named path the one in use, if it is available here. For tests
// and benchmarks; returns false and changes nothing otherwise.
bool SelectPath(std::string_view Name);

// Whether the stream operations may overlap reading, the cipher and
// writing (they do by default). Off, they go chunk by chunk on the calling
// thread through one buffer: for tests and benchmarks that compare the two.
void SetOverlapped(bool On);
bool Overlapped();

}  // namespace dk::aes
