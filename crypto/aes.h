// AES (FIPS-197) and the encrypted format of the safe: ECB, block by block,
// closed by a count block that carries the number of left-over bytes.
//
//   data blocks   16*q bytes   AES of plain bytes 16k..16k+15
//   count block   16 bytes     AES of: the last r plain bytes, zeros, r in byte 15
//
// for a plain input of L = 16q + r bytes; the output is always 16(q+1) bytes.
// There is no header, no IV and no key check.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "classlib/Exceptions.h"

namespace dk {

class TStream;

// The key set-up of one direction. Both directions hold the same FIPS-197
// schedule; round key r is bytes 16r..16r+15 of RoundKeys. A decryption
// context also holds the schedule of the equivalent inverse cipher
// (FIPS-197, 5.3.5), which the AES instructions decrypt with: RoundKeys in
// reverse order, the inner ones through InvMixColumns; zeros when encrypting.
struct CipherContext {
    bool Encrypt;
    int32_t Rounds;
    uint8_t RoundKeys[15 * 16];
    uint8_t InverseKeys[15 * 16];
};

// Raised by the stream operations for a short, damaged or foreign input.
class ECipherException : public Exception {
public:
    ECipherException() : Exception("Invalid file format") {}
};

// Interval, in input bytes, of the progress calls inside the block loop.
inline constexpr int32_t ProgressStep = 64;

// The progress of one stream operation: told the input bytes read so far
// and the input's size at every multiple of ProgressStep, and once at the
// end. Called on the thread that runs the operation; given to it by its
// caller, so that operations on several threads each report to their own.
class TCipherProgress {
public:
    virtual void Reached(int64_t Position, int64_t Size) = 0;

protected:
    ~TCipherProgress() = default;
};

// The progress of the stream operations that are given none of their own:
// a function that the process sets, read when an operation begins. For
// tests and benchmarks; the batch and dkcrypt give each operation its own.
using TProgressHook = void (*)(int64_t Position, int64_t Size);
extern std::atomic<TProgressHook> ProgressHook;

// Key set-up. KeySize 16, 24 and 32 give AES-128/192/256; other sizes are
// clamped to 4..8 words and padded with zeros (see aes.cpp).
void InitCipherKey(const uint8_t* Key, int32_t KeySize, CipherContext& Context, bool Encrypt);

// Enciphers or deciphers one block in place, as the context was set up.
void CipherBlock(const CipherContext& Context, uint8_t Block[16]);

// Enciphers InStream from its position (its start) and appends to OutStream.
// Raises ECipherException on a short read or a count block that is not one
// this format writes, and EReadError when reading InStream fails; what was
// written until then stays in OutStream. Reports to Progress, or without
// one to ProgressHook.
void CipherStream(TStream& InStream, TStream& OutStream, const uint8_t* Key, int32_t KeySize, bool Encrypt,
                  TCipherProgress* Progress = nullptr);

// CipherStream from the file InPath (others may read it meanwhile) into
// OutPath. The output is written under a temporary name beside OutPath,
// flushed to disk and renamed over OutPath only when the whole operation
// succeeded (see TReplacingFile); a failed operation removes the temporary
// file and leaves an existing OutPath as it was. With KeepExistingOutput an
// existing OutPath is never replaced: the operation fails instead. Both
// files are closed on every path.
void CipherFile(const std::string& InPath, const std::string& OutPath, const uint8_t* Key, int32_t KeySize,
                bool Encrypt, bool KeepExistingOutput = false, TCipherProgress* Progress = nullptr);

// Whether the count block of the encrypted stream (its last whole block, the
// one that decryption ends with) decodes under the key as this format writes
// it, without decrypting the rest: a stream shorter than one block does not.
// A wrong key passes about once in 255 tries (see DecryptStream); damage to
// the data blocks is not seen. Moves the stream's position; a failed read
// raises EReadError.
bool CountBlockOpens(TStream& InStream, const uint8_t* Key, int32_t KeySize);

}  // namespace dk
