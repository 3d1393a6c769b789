#include "app/safelisttext.h"

namespace dk {

namespace {
constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";
}

std::string SafeListText(std::string_view Bytes, TFromCodePage FromCodePage)
{
    Bytes = Bytes.substr(0, Bytes.find('\0'));
    if (Bytes.starts_with(Utf8Mark)) {
        Bytes.remove_prefix(Utf8Mark.size());
        if (!IsValidUtf8(Bytes)) throw EConvertError("Invalid UTF-8 text");
        return std::string(Bytes);
    }
    return FromCodePage(Bytes);
}

std::string SafeListBytes(const std::string& Text, TToCodePage ToCodePage)
{
    std::string Bytes;
    // Code-page bytes that begin as the mark would be read as UTF-8.
    if (ToCodePage(Text, Bytes) && !Bytes.starts_with(Utf8Mark)) return Bytes;
    return std::string(Utf8Mark) + Text;
}

}  // namespace dk
