// A safe list from any bytes, in either encoding: a list whose text saves
// to bytes that load to the same list, or the fixed error of bad UTF-8.
#include <string>

#include "FuzzInput.h"
#include "app/safelisttext.h"
#include "classlib/Encoding.h"
#include "classlib/StringLists.h"

namespace {

// A code page of 256 characters, as Windows-1252 is: a byte is the
// character of its number (Latin-1 here), and only those characters have a
// form in it.
std::string FromLatin1(std::string_view Bytes)
{
    std::u16string Wide(Bytes.size(), u'\0');
    for (size_t i = 0; i < Bytes.size(); ++i) Wide[i] = char16_t(uint8_t(Bytes[i]));
    return dk::Utf16ToUtf8(Wide);
}

bool ToLatin1(std::string_view Text, std::string& Bytes)
{
    const std::u16string Wide = dk::Utf8ToUtf16(Text);
    Bytes.clear();
    for (char16_t C : Wide) {
        if (C > 0xFF) return false;
        Bytes += char(C);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    using namespace dk;
    dk::TStringList List;
    try {
        List.SetText(SafeListText(fuzz::Text(Data, Size), FromLatin1));
    } catch (const EConvertError&) {
        return 0;
    }
    fuzz::Check(IsValidUtf8(List.Text()), "entries are UTF-8");
    dk::TStringList Back;
    Back.SetText(SafeListText(SafeListBytes(List.Text(), ToLatin1), FromLatin1));
    fuzz::Check(Back.Text() == List.Text(), "saved and loaded again, the list is the same");
    return 0;
}
