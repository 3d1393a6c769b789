/*
 * Writes a number as fixed-width hex from the last digit back: 10 in 2 digits gives "0a".
 */
#include "crypto/CryptoUtils.h"

namespace dk {

void HexDigits(int Digits, std::string& Text, uint64_t Value)
{
    static constexpr char Hex[] = "0123456789abcdef";
    Text.assign(size_t(Digits > 0 ? Digits : 0), '0');
    for (int i = Digits - 1, Shift = 0; i >= 0 && Shift < 64; --i, Shift += 4)
        Text[size_t(i)] = Hex[(Value >> Shift) & 15];
}

}  // namespace dk
