// What the batch-kill test and the program it kills agree on: the password,
// the names of the hundred files and what each one holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace dk::test::kill {

inline constexpr char Password[] = "kill test \xC3\xA4\xC3\xB6";  // "kill test äö"
inline constexpr int FileCount = 100;

// The one file the safe does not list, as one from elsewhere: taken out,
// its encrypted copy is kept beside the plain one.
inline constexpr int UnlistedFile = 98;
// The file whose plain name is taken when it is to come out (a newer file
// of that name): the batch stops there every time and leaves both. It is
// the last, so that the others are done.
inline constexpr int InTheWayFile = 99;

// Plain names; every fourth one is outside the ANSI code page.
inline std::string FileName(int Index)
{
    char Number[8];
    std::snprintf(Number, sizeof Number, "%03d", Index);
    return (Index % 4 == 1 ? std::string("\xCE\xA9mega ") : std::string("file ")) + Number + ".dat";
}

// Most files are small, with the sizes around the cipher's block and count
// block among them; every tenth is a few hundred KB and two are several MB,
// so that kills land while a file is read and written, while it is flushed
// and renamed, between its rename and the deletion of its input, and
// between files.
inline size_t FileSize(int Index)
{
    static constexpr size_t Edge[] = {0, 1, 15, 16, 17, 31, 32, 33, 4095, 4096, 4097};
    if (Index < int(std::size(Edge))) return Edge[Index];
    if (Index == 37 || Index == 74) return size_t(6) * 1024 * 1024 + size_t(Index);
    if (Index % 10 == 3) return 200 * 1024 + size_t(Index) * 7919;
    return (size_t(Index) * 2654435761u) % 12000;
}

// The plain contents: bytes of a generator seeded with the index.
inline std::string Contents(int Index)
{
    std::string Bytes(FileSize(Index), '\0');
    uint64_t State = 0x9E3779B97F4A7C15ull * uint64_t(Index + 1);
    for (char& Byte : Bytes) {
        State ^= State << 13;
        State ^= State >> 7;
        State ^= State << 17;
        Byte = char(State >> 24);
    }
    return Bytes;
}

}  // namespace dk::test::kill
