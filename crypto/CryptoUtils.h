// Small helpers of the digests: hex text of a number, rotation of a word.
#pragma once

#include <cstdint>
#include <string>

namespace dk {

// Replaces Text by Value as exactly Digits lowercase hex digits (1..255),
// most significant first, with leading zeros.
void HexDigits(int Digits, std::string& Text, uint64_t Value);

inline uint32_t RotateLeft(uint32_t Word, unsigned Count)
{
    Count &= 31;
    return Count ? (Word << Count) | (Word >> (32 - Count)) : Word;
}

}  // namespace dk
