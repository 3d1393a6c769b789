// Base64 decoding and the unprotecting of a stored digest, from any text:
// either a result or the fixed error, and what decodes encodes back.
#include <string>

#include "FuzzInput.h"
#include "classlib/Exceptions.h"
#include "classlib/Streams.h"
#include "crypto/base64text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    using namespace dk;
    const std::string_view Text = fuzz::Text(Data, Size);
    TMemoryStream In, Out;
    In.WriteFully(Text.data(), Text.size());
    In.SetPosition(0);
    bool Decoded = true;
    try {
        Base64DecodeStream(In, Out);
    } catch (const Exception& Error) {
        fuzz::Check(Error.Message() == "Invalid Base64 Character", "Base64 raises its own error only");
        Decoded = false;
    }
    if (Decoded) {
        // The canonical text of what was decoded decodes to the same bytes.
        TMemoryStream Again, Back;
        Out.SetPosition(0);
        Base64EncodeStream(Out, Again);
        Again.SetPosition(0);
        Base64DecodeStream(Again, Back);
        fuzz::Check(Back.Data() == Out.Data(), "encode, then decode, gives the bytes back");
    }

    static const uint8_t Key[16] = {5, 8, 1, 7, 3, 0, 2, 6, 4, 9, 1, 7, 3, 8, 5, 0};
    std::string Result = "unchanged";
    try {
        CipherString(std::string(Text), Key, 16, false, Result);
    } catch (const Exception&) {
        fuzz::Check(Result == "unchanged", "a failed unprotect leaves the result alone");
    }
    return 0;
}
