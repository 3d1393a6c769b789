// Any bytes decrypted as an encrypted file in memory: exactly the framed
// length comes out, or "Invalid file format". Of q whole blocks the last is
// the count block, and bytes after them are not read.
#include <algorithm>

#include "FuzzInput.h"
#include "classlib/Streams.h"
#include "crypto/aes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    using namespace dk;
    static const uint8_t Key[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                                    0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
    TMemoryStream In, Out;
    In.WriteFully(Data, Size);
    In.SetPosition(0);
    try {
        CipherStream(In, Out, Key, 16, false);
    } catch (const ECipherException&) {
        return 0;
    }
    const size_t Blocks = Size / 16;
    fuzz::Check(Blocks >= 1, "a count block is needed");
    const size_t Framed = 16 * (Blocks - 1);
    fuzz::Check(Out.Data().size() >= Framed && Out.Data().size() <= Framed + 15, "the count block frames the length");

    // What came out goes back in to the same bytes.
    TMemoryStream Plain, Again;
    Plain.WriteFully(Out.Data().data(), Out.Data().size());
    Plain.SetPosition(0);
    CipherStream(Plain, Again, Key, 16, true);
    fuzz::Check(Again.Data().size() == 16 * Blocks, "encrypting gives the framed length");
    fuzz::Check(std::equal(Again.Data().begin(), Again.Data().end() - 16, Data), "the data blocks come back");
    return 0;
}
