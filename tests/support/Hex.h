// Hex text to bytes and back, for test vectors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dk::test {

// Pairs up the hex digits of either case and skips all other characters, even inside a pair: "4 a"
// gives 4a. A last digit without a partner is dropped. A "0x" prefix shifts the pairs, as its 0
// counts as a digit.
inline std::vector<uint8_t> FromHex(const std::string& Text)
{
    std::vector<uint8_t> Bytes;
    // The first digit of a pair while it waits for the second; -1 when none waits.
    int High = -1;
    for (char c : Text) {
        int v = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (v < 0) continue;  // spaces between bytes
        if (High < 0) {
            High = v;
        } else {
            Bytes.push_back(uint8_t(High << 4 | v));
            High = -1;
        }
    }
    return Bytes;
}

// Two lower-case digits a byte, the high half first: 0x0f gives "0f".
inline std::string ToHex(const uint8_t* Data, size_t Size)
{
    static constexpr char Digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < Size; ++i) {
        s += Digits[Data[i] >> 4];
        s += Digits[Data[i] & 15];
    }
    return s;
}

inline std::string ToHex(const std::vector<uint8_t>& v) { return ToHex(v.data(), v.size()); }

}  // namespace dk::test
