// One large file put into the safe and taken out again on this machine's
// disk, against the least that any tool must do that never leaves a
// half-written file and never deletes its input early: copy it to a
// temporary name, flush the copy, rename it, delete the input.
//
//   minimum        copy (copy_file_range, as cp does), fsync, rename, unlink
//   overlapped     CipherFile as the program runs it, then the input deleted
//   one buffer     the same with overlapping off: a chunk at a time on the
//                  calling thread, without helpers
//
// The three take turns, each round starting with another; the input is put
// back (and read once, so that it is in the page cache) outside the time.
// Prints the median of the rounds, the ratios and their spread (each
// round's time over the same round's minimum, lowest to highest), where the
// pipe's time went, and the peak of the process's memory. DIR on a disk
// measures the disk; in memory (tmpfs), what the program adds to copying.
//
//   file_bench DIR [MIB] [ROUNDS]     (1024 MiB, 10 rounds)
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

#include "classlib/StreamPipe.h"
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

double Seconds(TWay Way, const std::string& In, const std::string& Out, bool Encrypt, TPipeProfile* Profile)
{
    ProfilePipes(Way == Overlapped ? Profile : nullptr);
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
    const double Took = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    ProfilePipes(nullptr);
    return Took;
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
    const int Rounds = argc > 3 ? std::atoi(argv[3]) : 10;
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
    TPipeProfile Profile[2];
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
                Times[Way][Encrypt ? 0 : 1].push_back(Seconds(Way, In, Out, Encrypt, &Profile[Encrypt ? 0 : 1]));
            }
            ::unlink(Back.c_str());
            ::unlink(Encrypted.c_str());
        }

    std::printf("== One %ld MiB file on disk, median of %d rounds, block path %s\n", Mib, Rounds,
                aes::ActivePath().Name);
    std::printf("%-40s %9s %7s %11s %7s %9s %7s %11s %7s\n", "", "in (s)", "x min", "spread", "x 1buf", "out (s)",
                "x min", "spread", "x 1buf");
    for (int Way = 0; Way < WayCount; ++Way) {
        std::printf("%-40s", WayNames[Way]);
        for (int d = 0; d < 2; ++d) {
            const double m = Median(Times[Way][d]);
            double Low = 1e9, High = 0;
            for (size_t r = 0; r < Times[Way][d].size(); ++r) {
                Low = std::min(Low, Times[Way][d][r] / Times[Minimum][d][r]);
                High = std::max(High, Times[Way][d][r] / Times[Minimum][d][r]);
            }
            char Spread[32];
            std::snprintf(Spread, sizeof Spread, "%.2f-%.2f", Low, High);
            std::printf(" %9.3f %7.2f %11s %7.2f", m, m / Median(Times[Minimum][d]), Spread,
                        m / Median(Times[OneBuffer][d]));
        }
        std::printf("\n");
    }
    // Each thread's time in the pipe, as a share of the overlapped way's
    // time (the rest of that time: opening, the last flush, the rename and
    // the deletion).
    std::printf("inside the pipe (overlapped), shares of its time, in / out:\n");
    double Total[2] = {};
    for (int d = 0; d < 2; ++d)
        for (double t : Times[Overlapped][d]) Total[d] += t;
    const struct {
        const char* Name;
        double (*Of)(const TPipeProfile&);
    } Parts[] = {
        {"calling thread: read", [](const TPipeProfile& P) { return P.Caller.Read; }},
        {"calling thread: cipher", [](const TPipeProfile& P) { return P.Caller.Transform; }},
        {"calling thread: write", [](const TPipeProfile& P) { return P.Caller.Write; }},
        {"calling thread: waiting for the helper", [](const TPipeProfile& P) { return P.Caller.Waits; }},
        {"calling thread: hand back (progress)", [](const TPipeProfile& P) { return P.Handback; }},
        {"helper: read", [](const TPipeProfile& P) { return P.Helper.Read; }},
        {"helper: cipher", [](const TPipeProfile& P) { return P.Helper.Transform; }},
        {"helper: write", [](const TPipeProfile& P) { return P.Helper.Write; }},
        {"helper: waiting for the calling thread", [](const TPipeProfile& P) { return P.Helper.Waits; }},
        {"write-back helper: write-back", [](const TPipeProfile& P) { return P.WriteBack; }},
    };
    for (const auto& Part : Parts)
        std::printf("  %-40s %5.2f / %.2f\n", Part.Name, Part.Of(Profile[0]) / Total[0], Part.Of(Profile[1]) / Total[1]);
    const double GiB = double(Mib) * Rounds / 1024;
    std::printf("  write-backs and sleeps per GiB: %.0f and %.0f / %.0f and %.0f\n", Profile[0].WriteBacks / GiB,
                Profile[0].Wakeups / GiB, Profile[1].WriteBacks / GiB, Profile[1].Wakeups / GiB);
    rusage Usage;
    getrusage(RUSAGE_SELF, &Usage);
    std::printf("peak memory of the process: %ld KiB\n", Usage.ru_maxrss);
    ::unlink(Master.c_str());
    ::unlink((Dir + "master.DorvaKess").c_str());
    return 0;
}
