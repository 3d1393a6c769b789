// The bytes of files.dat and the text they stand for: the system's code
// page where every entry has an exact form there (as the file was always
// written), otherwise UTF-8 behind its byte-order mark. Portable, so that it
// is tested (and fuzzed) natively too.
#pragma once

#include <string>
#include <string_view>

#include "classlib/Encoding.h"

namespace dk {

// The UTF-8 text of the bytes, up to their first NUL. Raises EConvertError
// for bytes behind the byte-order mark that are not valid UTF-8.
std::string SafeListText(std::string_view Bytes, TFromCodePage FromCodePage);
// The bytes that stand for the text.
std::string SafeListBytes(const std::string& Text, TToCodePage ToCodePage);

}  // namespace dk
