// The digest façade: chooses an algorithm by number, owns its context from
// create to final, and reports through result codes instead of exceptions.
#pragma once

#include <cstdint>
#include <string>

namespace dk {

constexpr int32_t DigestMD2 = 257;
constexpr int32_t DigestMD4 = 258;
constexpr int32_t DigestMD5 = 259;

constexpr int32_t DigestOk = 0;
constexpr int32_t DigestUnknownAlgorithm = 1;
constexpr int32_t DigestNoHandle = 2;
constexpr int32_t DigestNotStarted = 3;

struct DigestHandle {
    void* Context = nullptr;  // from DigestCreate until DigestFinal
    int32_t Algorithm = 0;
};

int32_t DigestCreate(DigestHandle* Handle, int32_t Algorithm);
int32_t DigestUpdate(DigestHandle* Handle, const void* Data, uint32_t Length);
// On DigestOk, Text holds the 32 hex digits and the context is released.
int32_t DigestFinal(DigestHandle* Handle, std::string& Text);
// Create, update with the text's bytes, final: the first code that is not
// DigestOk, else DigestOk. Digest is changed only on success.
int32_t DigestText(int32_t Algorithm, const std::string& Text, std::string& Digest);

}  // namespace dk
