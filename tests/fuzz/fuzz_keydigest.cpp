// The key digest of any text, at any length: the same bytes whether the
// text comes at once or in pieces, and the shorter result a prefix of the
// longer.
#include <cstring>

#include "FuzzInput.h"
#include "crypto/keydigest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    using namespace dk;
    if (Size > 1 << 16) return 0;
    uint8_t Whole[256], Pieces[256], Short[16];
    KeyDigestOf(Whole, 256, Data, int32_t(Size));
    KeyDigestContext Context;
    KeyDigestInit(Context);
    const size_t Cut = Size ? Data[0] % (Size + 1) : 0;
    KeyDigestUpdate(Context, Data, int32_t(Cut));
    KeyDigestUpdate(Context, Data + Cut, int32_t(Size - Cut));
    KeyDigestFinal(Context, Pieces, 256);
    fuzz::Check(std::memcmp(Whole, Pieces, 256) == 0, "pieces digest as the whole");
    KeyDigestOf(Short, 16, Data, int32_t(Size));
    fuzz::Check(std::memcmp(Whole, Short, 16) == 0, "a shorter key is the start of a longer one");
    return 0;
}
