/*
 * Runs MD2, MD4 or MD5 behind one handle by switching on the algorithm number kept in it.
 * DigestCreate allocates the matching context, DigestUpdate feeds it as often as needed, and
 * DigestFinal writes the hex text and deletes it; DigestText makes the three calls in turn. The
 * stored number decides the type to which the untyped context pointer is cast, so it must not
 * change in between.
 */
#include "crypto/CryptoAPI.h"

#include "crypto/MD.h"

namespace dk {

int32_t DigestCreate(DigestHandle* Handle, int32_t Algorithm)
{
    if (!Handle) return DigestNoHandle;
    Handle->Algorithm = Algorithm;
    switch (Algorithm) {
    case DigestMD2: {
        auto* C = new MD2Context;
        MD2Start(*C);
        Handle->Context = C;
        return DigestOk;
    }
    case DigestMD4:
    case DigestMD5: {
        auto* C = new MD4Context;
        MD4Start(*C);
        Handle->Context = C;
        return DigestOk;
    }
    default:
        // A fresh handle keeps its null context here, so a later update gives DigestNotStarted.
        return DigestUnknownAlgorithm;
    }
}

int32_t DigestUpdate(DigestHandle* Handle, const void* Data, uint32_t Length)
{
    if (!Handle) return DigestNoHandle;
    if (!Handle->Context) return DigestNotStarted;
    switch (Handle->Algorithm) {
    case DigestMD2:
        MD2Update(*static_cast<MD2Context*>(Handle->Context), Data, Length);
        return DigestOk;
    case DigestMD4:
        MD4Update(*static_cast<MD4Context*>(Handle->Context), Data, Length, MD4Transform);
        return DigestOk;
    case DigestMD5:
        MD4Update(*static_cast<MD4Context*>(Handle->Context), Data, Length, MD5Transform);
        return DigestOk;
    default:
        return DigestUnknownAlgorithm;
    }
}

int32_t DigestFinal(DigestHandle* Handle, std::string& Text)
{
    if (!Handle) return DigestNoHandle;
    if (!Handle->Context) return DigestNotStarted;
    switch (Handle->Algorithm) {
    case DigestMD2: {
        auto* C = static_cast<MD2Context*>(Handle->Context);
        MD2Finish(*C, Text);
        delete C;
        break;
    }
    case DigestMD4:
    case DigestMD5: {
        auto* C = static_cast<MD4Context*>(Handle->Context);
        // The transform must be the one DigestUpdate used for the earlier blocks.
        MD4Finish(*C, Text, Handle->Algorithm == DigestMD4 ? MD4Transform : MD5Transform);
        delete C;
        break;
    }
    default:
        return DigestUnknownAlgorithm;
    }
    // With the pointer cleared, a second DigestFinal or a late DigestUpdate returns
    // DigestNotStarted instead of using the deleted context.
    Handle->Context = nullptr;
    return DigestOk;
}

int32_t DigestText(int32_t Algorithm, const std::string& Text, std::string& Digest)
{
    DigestHandle Handle;
    int32_t Code = DigestCreate(&Handle, Algorithm);
    if (Code == DigestOk) Code = DigestUpdate(&Handle, Text.data(), uint32_t(Text.size()));
    if (Code == DigestOk) Code = DigestFinal(&Handle, Digest);
    return Code;
}

}  // namespace dk
