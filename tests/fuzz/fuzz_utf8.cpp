// The strict conversions: UTF-8 to UTF-16 and back gives the same text, or
// the conversion raises; the same from UTF-16.
#include <string>

#include "FuzzInput.h"
#include "classlib/Encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    using namespace dk;
    const std::string_view Text = fuzz::Text(Data, Size);
    try {
        const std::u16string Wide = Utf8ToUtf16(Text);
        fuzz::Check(IsValidUtf8(Text), "what converts is valid");
        fuzz::Check(Utf16ToUtf8(Wide) == Text, "UTF-8 round trip");
    } catch (const EConvertError&) {
        fuzz::Check(!IsValidUtf8(Text), "only invalid text raises");
    }

    std::u16string Units(Size / 2, u'\0');
    for (size_t i = 0; i < Units.size(); ++i) Units[i] = char16_t(Data[2 * i] | Data[2 * i + 1] << 8);
    try {
        const std::string Utf8 = Utf16ToUtf8(Units);
        fuzz::Check(Utf8ToUtf16(Utf8) == Units, "UTF-16 round trip");
    } catch (const EConvertError&) {
    }
    return 0;
}
