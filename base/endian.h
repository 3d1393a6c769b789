// Little- and big-endian word access to byte buffers, whatever the host.
#pragma once

#include <cstdint>

namespace dk {

inline uint32_t Load32LE(const uint8_t* p)
{
    // Each byte is widened before its shift: a promoted int would overflow at p[3] << 24 from 0x80
    // up.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void Store32LE(uint8_t* p, uint32_t v)
{
    // The cast keeps the low eight bits, so 0x11223344 is stored as 44 33 22 11.
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

inline uint32_t Load32BE(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline void Store32BE(uint8_t* p, uint32_t v)
{
    // 0x11223344 is stored as 11 22 33 44, at any alignment.
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

}  // namespace dk
