// The text that a later start hands the running instance, as bytes: the
// same on both sides of the message and on every system, so that it can be
// read and made (and fuzzed) without windows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "classlib/Encoding.h"

namespace dk {

// The mark of a hand-over in the system's code page: each full path followed
// by ",", the text ended by a NUL.
inline constexpr uintptr_t HandOverMark = 999;
// The mark of a hand-over in UTF-8: each full path followed by a NUL. Used
// when a path holds a comma or has no exact form in the code page.
inline constexpr uintptr_t HandOverUtf8Mark = 0x444B5538;

// The data of the hand-over message for these full paths: the comma text
// whenever it carries every path exactly, the UTF-8 list otherwise.
struct THandOver {
    uintptr_t Mark;
    std::string Bytes;  // cbData bytes, the ending NUL included
};
THandOver MakeHandOverText(const std::vector<std::string>& Paths, TToCodePage ToCodePage);

// The paths of received bytes (cbData of them): the text ends at its first
// NUL or with the bytes, whichever comes first. False for another mark, or a
// UTF-8 list that is not valid UTF-8; Paths is then empty.
bool ReadHandOverText(uintptr_t Mark, std::string_view Bytes, TFromCodePage FromCodePage,
                      std::vector<std::string>& Paths);

}  // namespace dk
