// One large file put into the safe and taken out again on this machine's
// disk, against the least that any tool must do that never leaves a
// half-written file and never deletes its input early: copy it to a
// temporary name, flush the copy, rename it, delete the input.
//
//   minimum        copy (copy_file_range, as cp does), fsync, rename, unlink
//   overlapped     CipherFile as the program runs it, then the input deleted
//   one buffer     the same with overlapping off: a chunk at a time on the
//                  calling thread, as before the helper threads
//
// The three take turns, each round starting with another; the input is put
// back (and read once, so that it is in the page cache) outside the time.
// Prints the median of the rounds and the ratios, and the peak of the
// process's memory.
//
//   file_bench DIR [MIB] [ROUNDS]     (1024 MiB, 5 rounds)
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "crypto/aes.h"
#include "crypto/aes_paths.h"

namespace {

using namespace dk;

const uint8_t Key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

[[noreturn]] void Fail(const std::string& Text)
{
    std::fprintf(stderr, "file_bench: %s: %s\n", Text.c_str(), std::strerror(errno));
    std::exit(1);
}

void CopyFile(const std::string& From, const std::string& To, bool Sync)
{
    const int In = ::open(From.c_str(), O_RDONLY);
    const int Out = ::open(To.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (In < 0 || Out < 0) Fail("cannot open " + From + " or " + To);
    for (;;) {
        const ssize_t n = ::copy_file_range(In, nullptr, Out, nullptr, size_t(1) << 30, 0);
        if (n < 0) Fail("cannot copy " + From);
        if (n == 0) break;
    }
    if (Sync && ::fsync(Out) != 0) Fail("cannot flush " + To);
    ::close(In);
    ::close(Out);
}

void ReadThrough(const std::string& Path)
{
    const int In = ::open(Path.c_str(), O_RDONLY);
    static std::vector<char> Buffer(size_t(1) << 20);
    while (::read(In, Buffer.data(), Buffer.size()) > 0) {
    }
    ::close(In);
}

enum TWay { Minimum, Overlapped, OneBuffer, WayCount };
const char* const WayNames[WayCount] = {"minimum (copy, fsync, rename, delete)", "CipherFile + delete, overlapped",
                                        "CipherFile + delete, one buffer"};

double Seconds(TWay Way, const std::string& In, const std::string& Out, bool Encrypt)
{
    const auto Start = std::chrono::steady_clock::now();
    if (Way == Minimum) {
        CopyFile(In, Out + ".unfinished", true);
        if (::rename((Out + ".unfinished").c_str(), Out.c_str()) != 0) Fail("cannot rename");
    } else {
        aes::SetOverlapped(Way == Overlapped);
        CipherFile(In, Out, Key, 16, Encrypt);
        aes::SetOverlapped(true);
    }
    if (::unlink(In.c_str()) != 0) Fail("cannot delete " + In);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: file_bench DIR [MIB] [ROUNDS]\n");
        return 2;
    }
    const std::string Dir = std::string(argv[1]) + "/";
    const long Mib = argc > 2 ? std::atol(argv[2]) : 1024;
    const int Rounds = argc > 3 ? std::atoi(argv[3]) : 5;
    const std::string Master = Dir + "master", Plain = Dir + "plain", Encrypted = Dir + "plain.DorvaKess",
                      Back = Dir + "back";

    {  // the plain master copy and its encrypted form
        std::vector<uint8_t> Piece(size_t(1) << 20);
        uint64_t State = 0x9E3779B97F4A7C15ull;
        const int Out = ::open(Master.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (long i = 0; i < Mib; ++i) {
            for (size_t j = 0; j + 8 <= Piece.size(); j += 8) {
                State ^= State << 13, State ^= State >> 7, State ^= State << 17;
                std::memcpy(&Piece[j], &State, 8);
            }
            if (::write(Out, Piece.data(), Piece.size()) != ssize_t(Piece.size())) Fail("cannot write " + Master);
        }
        ::fsync(Out);
        ::close(Out);
        CipherFile(Master, Dir + "master.DorvaKess", Key, 16, true);
    }

    std::vector<double> Times[WayCount][2];
    for (int Round = 0; Round < Rounds; ++Round)
        for (int k = 0; k < WayCount; ++k) {
            const TWay Way = TWay((k + Round) % WayCount);
            for (const bool Encrypt : {true, false}) {
                const std::string In = Encrypt ? Plain : Encrypted, Out = Encrypt ? Encrypted : Back;
                // Outside the time: the input in place and in the page cache,
                // nothing else of this round's left to write.
                CopyFile(Encrypt ? Master : Dir + "master.DorvaKess", In, false);
                ::unlink(Out.c_str());
                ::sync();
                ReadThrough(In);
                Times[Way][Encrypt ? 0 : 1].push_back(Seconds(Way, In, Out, Encrypt));
            }
            ::unlink(Back.c_str());
            ::unlink(Encrypted.c_str());
        }

    std::printf("== One %ld MiB file on disk, median of %d rounds, block path %s\n", Mib, Rounds,
                aes::ActivePath().Name);
    std::printf("%-40s %9s %7s %7s %9s %7s %7s\n", "", "in (s)", "x min", "x 1buf", "out (s)", "x min", "x 1buf");
    for (int Way = 0; Way < WayCount; ++Way) {
        double m[2];
        for (int d = 0; d < 2; ++d) m[d] = Median(Times[Way][d]);
        std::printf("%-40s %9.3f %7.2f %7.2f %9.3f %7.2f %7.2f\n", WayNames[Way], m[0],
                    m[0] / Median(Times[Minimum][0]), m[0] / Median(Times[OneBuffer][0]), m[1],
                    m[1] / Median(Times[Minimum][1]), m[1] / Median(Times[OneBuffer][1]));
    }
    rusage Usage;
    getrusage(RUSAGE_SELF, &Usage);
    std::printf("peak memory of the process: %ld KiB\n", Usage.ru_maxrss);
    ::unlink(Master.c_str());
    ::unlink((Dir + "master.DorvaKess").c_str());
    return 0;
}
