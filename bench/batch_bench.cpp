// What a batch costs beyond the least that any tool must do, on real files
// (a Windows program, run under Wine by bench/run.sh): 10,000 small files
// and one large file, each put into the safe and taken out again by eight
// ways of doing it, from that least up to the whole batch:
//
//   0 minimum     CopyFileW to a temporary name, FlushFileBuffers,
//                 MoveFileExW over the target, DeleteFileW of the input:
//                 the physical limit for a tool that never leaves a
//                 half-written file and never deletes an input early
//   1 stream      CipherStream from one TFileStream into another
//   2 + flush     the same, and the output flushed to disk
//   3 CipherFile  output under a temporary name, flushed, renamed over the
//                 target (TReplacingFile): the reference, 1.00
//   4 + delete    CipherFile and the input deleted: the worker's own steps
//   5 quiet batch Tmain::Convert with a progress window that shows nothing:
//                 the worker thread, its hand-offs to the window's thread
//                 (the file's name, each new percentage, the safe list),
//                 the list view, and files.dat written as the list changes
//   6 batch       Tmain::Convert as the program runs it
//   7 one buffer  the same with the cipher's overlapping off: a chunk of
//                 128 KiB at a time on the worker thread, without helpers
//   8 folder      the batch of a folder named as one, as a person names it:
//                 the walk, the question (answered at once) and the batch
//                 over its files; only for the folder set (--folder-files)
//
// Every step writes new files; between steps the inputs or outputs that the
// step left are deleted, and outputs that it did not flush are flushed,
// outside the time. The small files are taken in slices of --slice files
// (500), the steps taking turns on each slice: a batch step is then a batch
// per slice, and one batch over all the files is timed as well at the end.
// With --folder-files N, a third set of N small files in 200 subfolders is
// put in and taken out in one slice, by steps 0, 6 and 8 among those chosen.
// Times are the medians of --reps rounds.
//
//   batch_bench --dir DIR [--files N] [--small-kib K] [--big-mib M] [--reps R] [--big-reps R]
//               [--slice N] [--steps 012345678] [--folder-files N]
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "app/LDUnit.h"
#include "app/config.h"
#include "app/decoder.h"
#include "app/names.h"
#include "app/password.h"
#include "classlib/Application.h"
#include "classlib/Encoding.h"
#include "classlib/Files.h"
#include "classlib/StreamPipe.h"
#include "classlib/Streams.h"
#include "crypto/aes.h"
#include "crypto/aes_paths.h"
#include "crypto/keydigest.h"

namespace {

using namespace dk;

constexpr char Password[] = "benchmark password";
uint8_t Key[16];

enum TStep { Minimum, Stream, Flushed, Replacing, Deleting, QuietBatch, Batch, OneBuffer, FolderBatch, StepCount };
// clang-format off
constexpr const char* StepNames[StepCount] = {
    "0 minimum (copy, flush, rename, del)",
    "1 CipherStream -> TFileStream",
    "2   + flush",
    "3 CipherFile (temp, flush, rename)",
    "4   + delete input",
    "5 batch, window showing nothing",
    "6 batch (Tmain::Convert, deco)",
    "7 batch, one buffer (single thread)",
    "8 batch of the folder named as one",
};
// clang-format on

// The progress window, which can be told to show nothing of the batch.
class TSwitchBurner : public Tburner {
public:
    using Tburner::Tburner;
    bool Quiet = false;
    void ShowFile(const std::string& Path, const TBatchPlace& Place) override
    {
        if (!Quiet) Tburner::ShowFile(Path, Place);
    }
    void ShowPercent(int Percent) override
    {
        if (!Quiet) Tburner::ShowPercent(Percent);
    }
};

[[noreturn]] void Fail(const std::string& Text)
{
    std::fprintf(stderr, "batch_bench: %s\n", Text.c_str());
    std::exit(1);
}

// Bytes of a generator, fast enough for a gigabyte.
void FillRandom(std::vector<uint8_t>& Bytes, uint64_t& State)
{
    for (size_t i = 0; i + 8 <= Bytes.size(); i += 8) {
        State ^= State << 13;
        State ^= State >> 7;
        State ^= State << 17;
        std::memcpy(&Bytes[i], &State, 8);
    }
}

void FlushFile(const std::string& Path)
{
    const HANDLE File = CreateFileW(WideText(Path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (File == INVALID_HANDLE_VALUE) Fail("cannot open " + Path);
    FlushFileBuffers(File);
    CloseHandle(File);
}

int64_t FileSizeOf(const std::string& Path)
{
    WIN32_FILE_ATTRIBUTE_DATA Data;
    if (!GetFileAttributesExW(WideText(Path).c_str(), GetFileExInfoStandard, &Data)) return -1;
    return int64_t(Data.nFileSizeHigh) << 32 | Data.nFileSizeLow;
}

struct TDataSet {
    std::string Title;
    std::vector<std::string> Plain;  // full paths
    std::vector<int64_t> Sizes;
    int64_t Bytes = 0;
    int Reps = 1;
    size_t Slice = 1;    // files per slice
    std::string Folder;  // the folder that holds every file, for step 8
};

// Writes the plain files of a set, in pieces of at most 16 MiB.
void WritePlain(const TDataSet& Set)
{
    uint64_t State = 0x9E3779B97F4A7C15ull;
    std::vector<uint8_t> Piece;
    for (size_t i = 0; i < Set.Plain.size(); ++i) {
        TFileStream Out(Set.Plain[i], TFileMode::Create);
        for (int64_t Left = Set.Sizes[i]; Left > 0;) {
            Piece.resize(size_t(std::min<int64_t>(Left, 16 << 20)) + 8);
            FillRandom(Piece, State);
            Out.WriteFully(Piece.data(), Piece.size() - 8);
            Left -= int64_t(Piece.size() - 8);
        }
        Out.Flush();
    }
}

class TBench {
public:
    TBench()
    {
        Main = std::make_unique<Tmain>();
        auto Owned = std::make_unique<TSwitchBurner>(Main.get());
        Burner = Owned.get();
        Main->OpenBatches(std::move(Owned));
        Main->OnBatchReport = [](const std::string& Text) { Fail("the batch reported: " + Text); };
        Main->OnConfirm = [](const std::string&) { return true; };
        Main->Show();
    }

    // Milliseconds of one step in one direction over files [First, End) of the set.
    double Time(TStep Step, const TDataSet& Set, size_t First, size_t End, bool In, TPipeProfile* Profile = nullptr)
    {
        ProfilePipes(Profile);
        const auto Source = [&](size_t i) { return In ? Set.Plain[i] : Set.Plain[i] + EncryptedExtension; };
        const auto Target = [&](size_t i) { return In ? Set.Plain[i] + EncryptedExtension : Set.Plain[i]; };
        const auto Start = std::chrono::steady_clock::now();
        switch (Step) {
        case Minimum:
            for (size_t i = First; i < End; ++i) {
                const std::wstring From = WideText(Source(i)), To = WideText(Target(i));
                const std::wstring Temp = To + L".unfinished";
                if (!CopyFileW(From.c_str(), Temp.c_str(), FALSE)) Fail("cannot copy " + Source(i));
                FlushFile(Utf8Text(Temp));
                if (!MoveFileExW(Temp.c_str(), To.c_str(), MOVEFILE_REPLACE_EXISTING)) Fail("cannot rename");
                if (!DeleteFileW(From.c_str())) Fail("cannot delete " + Source(i));
            }
            break;
        case Stream:
        case Flushed:
            for (size_t i = First; i < End; ++i) {
                TFileStream From(Source(i), TFileMode::OpenRead);
                TFileStream To(Target(i), TFileMode::Create);
                CipherStream(From, To, Key, 16, In);
                if (Step == Flushed) To.Flush();
            }
            break;
        case Replacing:
        case Deleting:
            for (size_t i = First; i < End; ++i) {
                CipherFile(Source(i), Target(i), Key, 16, In);
                if (Step == Deleting && !DeleteFileAt(Source(i))) Fail("cannot delete " + Source(i));
            }
            break;
        case QuietBatch:
        case Batch:
        case OneBuffer:
            Burner->Quiet = Step == QuietBatch;
            Main->WorkList.Clear();
            for (size_t i = First; i < End; ++i) Main->WorkList.Add(Source(i));
            aes::SetOverlapped(Step != OneBuffer);
            Main->Convert();  // returns when the batch has ended
            aes::SetOverlapped(true);
            break;
        case FolderBatch:
            Burner->Quiet = false;
            Main->Batches.WaitFor(Main->Batches.Request({Set.Folder}));
            break;
        default:
            break;
        }
        const double Ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
        ProfilePipes(nullptr);

        // Outside the time: what the step did not do itself, so that every
        // step starts from the sources alone, with nothing left to write.
        for (size_t i = First; i < End; ++i) {
            if (Step == Stream) FlushFile(Target(i));
            if (Step > Minimum && Step < Deleting && !DeleteFileAt(Source(i))) Fail("cannot delete " + Source(i));
            // The minimum copies: its "encrypted" file is the plain one under the other name.
            const int64_t Expected =
                Step == Minimum ? Set.Sizes[i] : In ? (Set.Sizes[i] / 16 + 1) * 16 : Set.Sizes[i];
            if (FileSizeOf(Target(i)) != Expected || FileSizeOf(Source(i)) != -1)
                Fail(std::string(StepNames[Step]) + " left " + Target(i) + " wrong");
        }
        return Ms;
    }

private:
    std::unique_ptr<Tmain> Main;
    TSwitchBurner* Burner = nullptr;
};

// The steps to run (--steps 036 for a look at three of them); all by default.
bool Chosen[StepCount] = {true, true, true, true, true, true, true, true, true};

// Whether the step runs over the set: the folder's own step only over the
// folder set, and there only the minimum and the two batches.
bool Runs(const TDataSet& Set, int Step)
{
    if (!Chosen[Step]) return false;
    if (Set.Folder.empty()) return Step != FolderBatch;
    return Step == Minimum || Step == Batch || Step == FolderBatch;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void RunSet(TBench& Bench, const TDataSet& Set)
{
    // The machine's load changes while a set runs (other programs write to
    // the same disk): the steps take turns on each slice of the set, each
    // slice starting with another step, and the slices' times are added up.
    const size_t Files = Set.Plain.size(), Slices = (Files + Set.Slice - 1) / Set.Slice;
    std::vector<double> Rounds[StepCount][2];
    // Where the pipes' time went, per step and direction, over every round.
    TPipeProfile Profiles[StepCount][2];
    for (int Round = 0; Round < Set.Reps; ++Round) {
        double Sum[StepCount][2] = {};
        for (size_t Slice = 0; Slice < Slices; ++Slice) {
            const size_t First = Slice * Set.Slice, End = std::min(Files, First + Set.Slice);
            for (int k = 0; k < StepCount; ++k) {
                const int Step = int((size_t(k) + Slice + size_t(Round)) % StepCount);
                if (!Runs(Set, Step)) continue;
                for (const bool In : {true, false})
                    Sum[Step][In ? 0 : 1] += Bench.Time(TStep(Step), Set, First, End, In, &Profiles[Step][In ? 0 : 1]);
            }
            if (Slices > 1) std::fprintf(stderr, "  round %d, slice %zu of %zu\r", Round + 1, Slice + 1, Slices);
        }
        for (int Step = 0; Step < StepCount; ++Step)
            for (int D = 0; D < 2; ++D)
                if (Runs(Set, Step)) Rounds[Step][D].push_back(Sum[Step][D]);
    }
    double Mid[StepCount][2];
    for (int Step = 0; Step < StepCount; ++Step)
        for (int D = 0; D < 2; ++D) Mid[Step][D] = Runs(Set, Step) ? Median(Rounds[Step][D]) : std::nan("");

    std::printf("\n== %s, median of %d%s\n", Set.Title.c_str(), Set.Reps,
                Slices > 1
                    ? (", in " + std::to_string(Slices) + " slices of " + std::to_string(Set.Slice) + " files").c_str()
                    : "");
    // The spread: each round's time over the same round's minimum, lowest
    // and highest (the rounds are the interleaved pairs).
    std::printf("%-38s %9s %6s %11s %6s %6s %9s %6s %11s %6s %6s\n", "", "in (ms)", "x min", "spread", "x CF",
                "x 1buf", "out (ms)", "x min", "spread", "x CF", "x 1buf");
    for (int Step = 0; Step < StepCount; ++Step)
        if (Runs(Set, Step)) {
            std::printf("%-38s", StepNames[Step]);
            for (int D = 0; D < 2; ++D) {
                double Low = INFINITY, High = 0;
                if (Runs(Set, Minimum))
                    for (size_t r = 0; r < Rounds[Step][D].size(); ++r) {
                        const double Ratio = Rounds[Step][D][r] / Rounds[Minimum][D][r];
                        Low = std::min(Low, Ratio);
                        High = std::max(High, Ratio);
                    }
                char Spread[32];
                std::snprintf(Spread, sizeof Spread, "%.2f-%.2f", Low, High);
                std::printf(" %9.0f %6.2f %11s %6.2f %6.2f", Mid[Step][D], Mid[Step][D] / Mid[Minimum][D], Spread,
                            Mid[Step][D] / Mid[Replacing][D], Mid[Step][D] / Mid[OneBuffer][D]);
            }
            std::printf("\n");
        }
    // Inside the pipes, as shares of each step's own time (one set of files
    // at a time; large files only, where the pipes carry the time).
    bool Piped = false;
    for (int Step = 0; Step < StepCount; ++Step)
        for (int D = 0; D < 2; ++D) Piped |= Profiles[Step][D].Chunks > int64_t(Set.Plain.size()) * 8;
    if (Piped) {
        std::printf("inside the pipes, as shares of the step's time (in / out); each thread's column adds up to its "
                    "time in the pipe:\n");
        std::printf("%-38s %-11s %-11s %-11s %-11s %-11s %-11s %-11s %-11s %-11s %-11s %s\n", "", "read", "cipher",
                    "write", "wait", "hand back", "helper read", "cipher", "write", "wait", "write-back",
                    "write-backs, sleeps per GiB");
        for (int Step = 0; Step < StepCount; ++Step) {
            const TPipeProfile* P = Profiles[Step];
            if (!Runs(Set, Step) || P[0].Chunks == 0) continue;
            std::printf("%-38s", StepNames[Step]);
            double Total[2];
            for (int D = 0; D < 2; ++D) Total[D] = std::accumulate(Rounds[Step][D].begin(), Rounds[Step][D].end(), 0.0) / 1000;
            const auto Cell = [&](double (*Of)(const TPipeProfile&)) {
                char Text[32];
                std::snprintf(Text, sizeof Text, "%.2f/%.2f", Of(P[0]) / Total[0], Of(P[1]) / Total[1]);
                std::printf(" %-11s", Text);
            };
            Cell([](const TPipeProfile& P) { return P.Caller.Read; });
            Cell([](const TPipeProfile& P) { return P.Caller.Transform; });
            Cell([](const TPipeProfile& P) { return P.Caller.Write; });
            Cell([](const TPipeProfile& P) { return P.Caller.Waits; });
            Cell([](const TPipeProfile& P) { return P.Handback; });
            Cell([](const TPipeProfile& P) { return P.Helper.Read; });
            Cell([](const TPipeProfile& P) { return P.Helper.Transform; });
            Cell([](const TPipeProfile& P) { return P.Helper.Write; });
            Cell([](const TPipeProfile& P) { return P.Helper.Waits; });
            Cell([](const TPipeProfile& P) { return P.WriteBack; });
            const double GiB = double(Set.Bytes) * Set.Reps / double(1 << 30);
            std::printf(" %.0f/%.0f, %.0f/%.0f\n", P[0].WriteBacks / GiB, P[1].WriteBacks / GiB, P[0].Wakeups / GiB,
                        P[1].Wakeups / GiB);
        }
    }
    std::printf("apart, as shares of CipherFile (in / out):\n");
    const struct {
        const char* Name;
        TStep From, To;
    } Parts[] = {
        // clang-format off
        {"the cipher and the two files", Stream, Stream},
        {"the flush", Stream, Flushed},
        {"temporary name and rename", Flushed, Replacing},
        {"deleting the input", Replacing, Deleting},
        {"worker thread and hand-offs", Deleting, QuietBatch},
        {"showing file and progress", QuietBatch, Batch},
        {"hook, window and hand-offs", Deleting, Batch},
        // clang-format on
    };
    for (const auto& P : Parts) {
        if (!Runs(Set, P.From) || !Runs(Set, P.To) || !Runs(Set, Replacing)) continue;
        double Share[2];
        for (int D = 0; D < 2; ++D) {
            const double Cost = P.From == P.To ? Mid[P.To][D] : Mid[P.To][D] - Mid[P.From][D];
            Share[D] = Cost / Mid[Replacing][D];
        }
        std::printf("  %-34s %6.2f / %.2f\n", P.Name, Share[0], Share[1]);
    }
    if (Slices > 1 && Runs(Set, Batch) && Runs(Set, Minimum)) {
        // The batch steps above ran one batch per slice: one over all the files as well.
        double Whole[2];
        for (const bool In : {true, false}) Whole[In ? 0 : 1] = Bench.Time(Batch, Set, 0, Files, In);
        std::printf("one batch over all %zu files: %.0f ms in (x min %.2f), %.0f ms out (x min %.2f)\n", Files,
                    Whole[0], Whole[0] / Mid[Minimum][0], Whole[1], Whole[1] / Mid[Minimum][1]);
    }
    if (Runs(Set, Minimum) && Runs(Set, Batch)) {
        // Small files are counted, a large one is measured in bytes.
        const bool Many = Files > 1;
        const double Amount = Many ? double(Files) : double(Set.Bytes) / (1 << 20);
        const char* Unit = Many ? "files/s" : "MiB/s";
        std::printf("minimum: %.1f %s in, %.1f %s out; batch: %.1f %s in, %.1f %s out\n",
                    Amount / Mid[Minimum][0] * 1000, Unit, Amount / Mid[Minimum][1] * 1000, Unit,
                    Amount / Mid[Batch][0] * 1000, Unit, Amount / Mid[Batch][1] * 1000, Unit);
    }
    std::fflush(stdout);
}

void RemoveSet(const TDataSet& Set)
{
    for (const auto& P : Set.Plain) {
        DeleteFileAt(P);
        DeleteFileAt(P + EncryptedExtension);
    }
}

}  // namespace

int main()
{
    using namespace dk;
    std::vector<std::string> Args = CommandLineArguments();
    std::string Dir;
    int Files = 10000, SmallKib = 8, BigMib = 1024, Reps = 5, BigReps = 5, Slice = 500, FolderFiles = 0;
    for (size_t i = 1; i + 1 < Args.size(); i += 2) {
        const std::string& Name = Args[i];
        const std::string& Value = Args[i + 1];
        if (Name == "--dir") Dir = Value;
        else if (Name == "--files") Files = std::atoi(Value.c_str());
        else if (Name == "--small-kib") SmallKib = std::atoi(Value.c_str());
        else if (Name == "--big-mib") BigMib = std::atoi(Value.c_str());
        else if (Name == "--reps") Reps = std::atoi(Value.c_str());
        else if (Name == "--big-reps") BigReps = std::atoi(Value.c_str());
        else if (Name == "--slice") Slice = std::atoi(Value.c_str());
        else if (Name == "--folder-files") FolderFiles = std::atoi(Value.c_str());
        else if (Name == "--steps") {
            std::fill(std::begin(Chosen), std::end(Chosen), false);
            for (const char C : Value)
                if (C >= '0' && C < '0' + StepCount) Chosen[C - '0'] = true;
        } else Fail("unknown option " + Name);
    }
    if (Dir.empty() || Files < 0 || SmallKib < 1 || BigMib < 1 || Reps < 1 || BigReps < 1 || Slice < 1 ||
        FolderFiles < 0)
        Fail(
            "usage: batch_bench --dir DIR [--files N] [--small-kib K] [--big-mib M] [--reps R] [--big-reps R] "
            "[--slice N] [--steps 012345678] [--folder-files N]");
    if (Dir.back() != '\\') Dir += '\\';
    if (!DirectoryExists(Dir)) Fail("no folder " + Dir);

    KeyFromText(Key, 16, Password);
    LoginPassword = Password;
    // The batches keep files.dat as the program does, in a folder of its own.
    config.root = Dir + "home\\";
    if (!CreateDirectoryW(WideText(config.root).c_str(), nullptr) && !DirectoryExists(config.root))
        Fail("cannot make " + config.root);
    Application().Title = "Dorva Kess";
    TBench Bench;

    // Small files of 1 byte to SmallKib KiB, sizes spread evenly.
    TDataSet Small;
    Small.Reps = Reps;
    Small.Slice = size_t(Slice);
    for (int i = 0; i < Files; ++i) {
        char Name[32];
        std::snprintf(Name, sizeof Name, "s%05d.bin", i);
        Small.Plain.push_back(Dir + Name);
        Small.Sizes.push_back(1 + int64_t(uint32_t(i) * 2654435761u % uint32_t(SmallKib * 1024)));
        Small.Bytes += Small.Sizes.back();
    }
    Small.Title = std::to_string(Files) + " small files (" + std::to_string(Small.Bytes >> 20) + " MiB, 1 B to " +
                  std::to_string(SmallKib) + " KiB)";
    if (Files > 0) {
        WritePlain(Small);
        RunSet(Bench, Small);
        RemoveSet(Small);
    }

    // Small files in 200 subfolders of one folder, named as a folder.
    if (FolderFiles > 0) {
        constexpr int Subfolders = 200;
        TDataSet Tree;
        Tree.Reps = Reps;
        Tree.Slice = size_t(FolderFiles);
        Tree.Folder = Dir + "folder";
        for (int d = -1; d < Subfolders; ++d) {
            char Name[16];
            std::snprintf(Name, sizeof Name, "\\d%03d", d);
            const std::string Sub = Tree.Folder + (d < 0 ? "" : Name);
            if (!CreateDirectoryW(WideText(Sub).c_str(), nullptr)) Fail("cannot make " + Sub);
        }
        for (int i = 0; i < FolderFiles; ++i) {
            char Name[32];
            std::snprintf(Name, sizeof Name, "\\d%03d\\f%05d.bin", i % Subfolders, i);
            Tree.Plain.push_back(Tree.Folder + Name);
            Tree.Sizes.push_back(1 + int64_t(uint32_t(i) * 2654435761u % uint32_t(SmallKib * 1024)));
            Tree.Bytes += Tree.Sizes.back();
        }
        Tree.Title = std::to_string(FolderFiles) + " small files in " + std::to_string(Subfolders) +
                     " subfolders of one folder (" + std::to_string(Tree.Bytes >> 20) + " MiB)";
        WritePlain(Tree);
        RunSet(Bench, Tree);
        RemoveSet(Tree);
        for (int d = Subfolders - 1; d >= -1; --d) {
            char Name[16];
            std::snprintf(Name, sizeof Name, "\\d%03d", d);
            RemoveDirectoryW(WideText(Tree.Folder + (d < 0 ? "" : Name)).c_str());
        }
    }

    // One large file: the plain copy and one output at a time on disk.
    TDataSet Big;
    Big.Reps = BigReps;
    Big.Slice = 1;
    Big.Plain = {Dir + "large.bin"};
    Big.Sizes = {int64_t(BigMib) << 20};
    Big.Bytes = Big.Sizes[0];
    Big.Title = "one file of " + std::to_string(BigMib) + " MiB";
    WritePlain(Big);
    RunSet(Bench, Big);
    RemoveSet(Big);

    PROCESS_MEMORY_COUNTERS Memory{};
    Memory.cb = sizeof Memory;
    if (GetProcessMemoryInfo(GetCurrentProcess(), &Memory, sizeof Memory))
        std::printf("peak working set of the process: %zu KiB\n", size_t(Memory.PeakWorkingSetSize >> 10));
    return 0;
}
