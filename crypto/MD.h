// MD2 (RFC 1319), MD4 (RFC 1320) and MD5 (RFC 1321), each finishing into its
// digest as 32 lowercase hex digits. MD4 and MD5 share their context, start,
// update and finish; only the 64-byte block transform differs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dk {

struct MD2Context {
    uint8_t X[48];  // 0..15 state, 16..31 current block, 32..47 state xor block
    uint8_t Checksum[16];
    uint8_t Count;  // bytes of the current block taken so far
    uint8_t Last;   // last checksum byte, carried from block to block
};

struct MD4Context {
    uint32_t State[4];
    uint32_t BitCount[2];  // message length in bits mod 2^64, low word first
    uint8_t Buffer[64];
};

using MDTransform = void (*)(uint32_t State[4], const uint8_t Block[64]);

void MD2Start(MD2Context& Context);
void MD2Update(MD2Context& Context, const void* Data, size_t Length);
void MD2Finish(MD2Context& Context, std::string& Text);

void MD4Transform(uint32_t State[4], const uint8_t Block[64]);
void MD5Transform(uint32_t State[4], const uint8_t Block[64]);

void MD4Start(MD4Context& Context);
void MD4Update(MD4Context& Context, const void* Data, size_t Length, MDTransform Transform);
void MD4Finish(MD4Context& Context, std::string& Text, MDTransform Transform);

}  // namespace dk
