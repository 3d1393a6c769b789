// What the fuzz targets share: the input as text, and a check that fails
// loudly (libFuzzer and the replay both take an abort as a finding).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace dk::fuzz {

inline std::string_view Text(const uint8_t* Data, size_t Size) { return {reinterpret_cast<const char*>(Data), Size}; }

inline void Check(bool Holds, const char* What)
{
    if (Holds) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", What);
    std::abort();
}

}  // namespace dk::fuzz
