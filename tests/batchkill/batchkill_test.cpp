// A batch over a hundred files killed (TerminateProcess) at random moments,
// a hundred times over the same folder, each run going on from what the last
// one left. One file is from elsewhere (the safe does not list it), and the
// plain name of the last one is taken when it is to come out. After every
// kill each file must still be there whole, as its plain copy or as an
// encrypted copy that decrypts to it; every copy that is there must be
// right; a kill leaves at most one temporary file, and a temporary file is
// never the only copy of anything. A run to the end after the kills must
// leave every file in one copy (but for those two) and no temporary file.
//
// The kill moments are drawn from a seeded generator over the length of a
// whole batch, measured by a first run; the seed is printed, and
// DK_KILL_SEED=N runs the same moments again. Run with ctest -V to see the
// figures: where the kills landed and how many files went in and out.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "KillFolder.h"
#include "TempFolder.h"
#include "app/names.h"
#include "app/safelisttext.h"
#include "classlib/Encoding.h"
#include "classlib/Files.h"
#include "classlib/Streams.h"
#include "classlib/StringLists.h"
#include "crypto/aes.h"
#include "crypto/keydigest.h"

namespace dk::test {
namespace {

using kill::FileCount;
using kill::FileName;

constexpr int Kills = 100;
constexpr int FolderKills = 30;
constexpr UINT KilledStatus = 0xDEAD;
constexpr char TempSuffix[] = ".unfinished";

bool EndsWith(const std::string& Text, std::string_view Tail)
{
    return Text.size() >= Tail.size() && Text.compare(Text.size() - Tail.size(), Tail.size(), Tail) == 0;
}

FILETIME Now()
{
    FILETIME T;
    GetSystemTimeAsFileTime(&T);
    return T;
}

// Whether the file was last written at or after Since.
bool WrittenSince(const std::string& Path, const FILETIME& Since)
{
    WIN32_FILE_ATTRIBUTE_DATA Data;
    if (!GetFileAttributesExW(WideText(Path).c_str(), GetFileExInfoStandard, &Data)) return false;
    return CompareFileTime(&Data.ftLastWriteTime, &Since) >= 0;
}

// What a file of the folder is there as after a run.
struct TFile {
    bool Plain = false;
    bool Encrypted = false;
    bool Rewritten = false;  // one of its copies was written by this run
    bool Both() const { return Plain && Encrypted; }
};

struct TFolder {
    std::vector<TFile> Files;
    std::vector<std::string> Temporaries;     // every one in the folder
    std::vector<std::string> NewTemporaries;  // written by this run
    // Files there in that copy only; with Plain and Encrypted, in both.
    int Count(bool Plain, bool Encrypted) const
    {
        int N = 0;
        for (const TFile& F : Files) N += F.Plain == Plain && F.Encrypted == Encrypted;
        return N;
    }
};

class BatchKill : public ::testing::Test {
protected:
    void SetUp() override
    {
        KeyFromText(Key, 16, kill::Password);
        for (int i = 0; i < FileCount; ++i) {
            Expected.push_back(kill::Contents(i));
            Names[FileName(i)] = {i, false};
            Names[FileName(i) + EncryptedExtension] = {i, true};
        }
    }

    std::string Decrypted(const std::string& Path) const
    {
        TFileStream In(Path, TFileMode::OpenRead);
        TMemoryStream Out;
        CipherStream(In, Out, Key, 16, false);
        return std::string(Out.Data().begin(), Out.Data().end());
    }

    // Reads the folder and checks every copy in it against the contents it
    // must have. Since: the start of the run, which tells its writes apart.
    TFolder Inspect(const FILETIME& Since) const
    {
        TFolder Result;
        Result.Files.resize(FileCount);
        WIN32_FIND_DATAW Found;
        const HANDLE Search = FindFirstFileW(WideText(Temp.PathOf("*")).c_str(), &Found);
        if (Search == INVALID_HANDLE_VALUE) {
            ADD_FAILURE() << "cannot list " << Temp.Path();
            return Result;
        }
        do {
            if (Found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            const std::string Name = Utf8Text(Found.cFileName);
            const std::string Path = Temp.PathOf(Name);
            if (EndsWith(Name, TempSuffix)) {
                Result.Temporaries.push_back(Name);
                if (WrittenSince(Path, Since)) Result.NewTemporaries.push_back(Name);
                continue;
            }
            const auto Known = Names.find(Name);
            if (Known == Names.end()) {
                ADD_FAILURE() << "a file that no batch makes: " << Name;
                continue;
            }
            const auto [Index, Encrypted] = Known->second;
            TFile& F = Result.Files[size_t(Index)];
            (Encrypted ? F.Encrypted : F.Plain) = true;
            F.Rewritten = F.Rewritten || WrittenSince(Path, Since);
            if (!Encrypted) {
                EXPECT_TRUE(ReadBytes(Path) == Expected[size_t(Index)]) << "plain copy not as it was: " << Name;
                continue;
            }
            try {
                EXPECT_TRUE(Decrypted(Path) == Expected[size_t(Index)]) << "decrypts to other bytes: " << Name;
            } catch (const std::exception& E) {
                ADD_FAILURE() << "does not decrypt: " << Name << ": " << E.what();
            }
        } while (FindNextFileW(Search, &Found));
        FindClose(Search);

        for (int i = 0; i < FileCount; ++i) {
            const TFile& F = Result.Files[size_t(i)];
            EXPECT_TRUE(F.Plain || F.Encrypted) << "lost: " << FileName(i);
        }
        for (const std::string& Name : Result.Temporaries) {
            const auto Known = Names.find(Name.substr(0, Name.size() - std::size(TempSuffix) + 1));
            if (Known == Names.end()) {
                ADD_FAILURE() << "a temporary file of no file of the batch: " << Name;
                continue;
            }
            const TFile& F = Result.Files[size_t(Known->second.first)];
            EXPECT_TRUE(F.Plain || F.Encrypted) << "the only copy is the temporary file " << Name;
        }
        return Result;
    }

    struct TRun {
        bool Killed = false;
        DWORD Status = 0;
        double Ms = 0;        // from the start of the batch to its end or the kill
        FILETIME KilledAt{};  // just before the kill
    };

    // Starts the child over the folder, waits until its batch starts, and
    // kills it after KillAfterMs unless it ended first (never when negative).
    // With Home, the child keeps its safe list there (its whole-run mode);
    // with NameTheFolder it names the folder itself instead of its files.
    TRun RunChild(int KillAfterMs, const std::string& Home = {}, bool NameTheFolder = false)
    {
        static int Counter = 0;
        const std::wstring Event =
            L"dk-batchkill-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++Counter);
        const HANDLE Started = CreateEventW(nullptr, TRUE, FALSE, Event.c_str());
        // The folder ends with "\": doubled before the closing quote.
        const std::wstring Exe = WideText(ExecutableFolder() + "batchkill_child.exe");
        std::wstring Line = L"\"" + Exe + L"\" \"" + WideText(Temp.Path()) + L"\\\" " + Event;
        if (!Home.empty()) Line += L" \"" + WideText(Home) + L"\\\"";
        if (NameTheFolder) Line += L" /folder";
        STARTUPINFOW Startup{};
        Startup.cb = sizeof Startup;
        Startup.dwFlags = STARTF_USESTDHANDLES;
        Startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        Startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        Startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        PROCESS_INFORMATION Process{};
        TRun Run;
        // Under Wine a start that comes just after a child was killed in its
        // own start-up has failed with "Internal error", the system still
        // tearing that one down: a failed start is tried again, a few times.
        bool Running = false;
        std::string Why;
        for (int Try = 1; Try <= 5 && !Running; ++Try) {
            Running = CreateProcessW(Exe.c_str(), Line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &Startup,
                                     &Process) != 0;
            if (Running) break;
            Why = LastErrorText();
            std::printf("start %d of the child failed (%s); again\n", Try, Why.c_str());
            Sleep(500);
        }
        if (!Running) {
            ADD_FAILURE() << "cannot start the child: " << Why;
            CloseHandle(Started);
            return Run;
        }
        CloseHandle(Process.hThread);
        const HANDLE Waits[] = {Started, Process.hProcess};
        const DWORD Woken = WaitForMultipleObjects(2, Waits, FALSE, 60000);
        const auto Start = std::chrono::steady_clock::now();
        if (Woken != WAIT_OBJECT_0) {
            ADD_FAILURE() << (Woken == WAIT_OBJECT_0 + 1 ? "the child ended before its batch started"
                                                         : "the child's batch did not start in 60 s");
            KillAfterMs = 0;
        }
        const DWORD Ended = WaitForSingleObject(Process.hProcess, KillAfterMs < 0 ? 120000 : DWORD(KillAfterMs));
        if (Ended != WAIT_OBJECT_0) {
            Run.KilledAt = Now();
            Run.Killed = TerminateProcess(Process.hProcess, KilledStatus) != 0;
            EXPECT_EQ(WaitForSingleObject(Process.hProcess, 60000), WAIT_OBJECT_0) << "the child outlived its kill";
        }
        Run.Ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
        GetExitCodeProcess(Process.hProcess, &Run.Status);
        // A kill that came as the child was ending by itself failed or came too late.
        if (Run.Killed && Run.Status != KilledStatus) Run.Killed = false;
        CloseHandle(Process.hProcess);
        CloseHandle(Started);
        if (!Run.Killed) {
            EXPECT_EQ(Run.Status, 0u) << "the batch ended with a report or failed";
        }
        return Run;
    }

    TTempFolder Temp{"batchkill"};
    uint8_t Key[16];
    std::vector<std::string> Expected;
    std::map<std::string, std::pair<int, bool>> Names;  // name -> file, encrypted copy
};

TEST_F(BatchKill, KilledBatchesNeverLoseAFile)
{
    for (int i = 0; i < FileCount; ++i) WriteBytes(Temp.PathOf(FileName(i)), Expected[size_t(i)]);
    const char* SeedText = std::getenv("DK_KILL_SEED");
    const unsigned long long Seed = SeedText ? std::strtoull(SeedText, nullptr, 10) : std::random_device{}();
    std::printf("seed %llu (DK_KILL_SEED=%llu draws the same kill moments)\n", Seed, Seed);
    std::mt19937_64 Random(Seed);

    // Two whole batches first, one putting every file in and one taking
    // every file out: the shorter one's length is the range of the kill
    // moments (the first start in a fresh prefix is slow).
    double WholeMs = 0;
    TFolder Last;
    for (const bool In : {true, false}) {
        const FILETIME Since = Now();
        const TRun Whole = RunChild(-1);
        Last = Inspect(Since);
        ASSERT_FALSE(HasFailure());
        // Taken out, the file from elsewhere keeps its encrypted copy too.
        EXPECT_EQ(Last.Count(!In, In), FileCount - (In ? 0 : 1))
            << "a whole batch puts every file " << (In ? "in" : "out");
        EXPECT_EQ(Last.Files[size_t(kill::UnlistedFile)].Both(), !In);
        EXPECT_EQ(Last.Temporaries.size(), 0u);
        std::printf("whole batch of %d files %s: %.0f ms\n", FileCount, In ? "in" : "out", Whole.Ms);
        WholeMs = In ? Whole.Ms : std::min(WholeMs, Whole.Ms);
    }
    std::uniform_int_distribution<int> Moment(0, std::max(1, int(WholeMs)));

    // From now on a newer file stands in the way of the last one's coming out.
    const std::string InTheWay = Temp.PathOf(FileName(kill::InTheWayFile));
    CipherFile(InTheWay, InTheWay + EncryptedExtension, Key, 16, true);
    Last.Files[size_t(kill::InTheWayFile)].Encrypted = true;

    struct {
        int Temporary = 0, Undeleted = 0, Between = 0, Finished = 0;
        int In = 0, Out = 0;
        size_t MostTemporaries = 0;
    } Figures;
    for (int Run = 1; Run <= Kills && !HasFailure(); ++Run) {
        SCOPED_TRACE("run " + std::to_string(Run));
        const int At = Moment(Random);
        const FILETIME Since = Now();
        const TRun R = RunChild(At);
        const TFolder After = Inspect(Since);
        EXPECT_LE(After.NewTemporaries.size(), 1u) << "a kill leaves at most one temporary file";

        int In = 0, Out = 0;
        bool Undeleted = false;
        for (int i = 0; i < FileCount; ++i) {
            const TFile &Was = Last.Files[size_t(i)], &Is = After.Files[size_t(i)];
            In += Was.Plain && !Is.Plain;
            Out += !Was.Plain && Is.Plain;
            Undeleted = Undeleted || (Is.Both() && Is.Rewritten);
        }
        std::string Where;
        if (!R.Killed) {
            ++Figures.Finished;
            Where = "the batch had ended";
        } else if (!After.NewTemporaries.empty()) {
            ++Figures.Temporary;
            Where = "mid-file, left " + After.NewTemporaries.front();
        } else if (Undeleted) {
            ++Figures.Undeleted;
            Where = "mid-file, output in place, input not yet deleted";
        } else {
            ++Figures.Between;
            Where = "between files";
        }
        Figures.In += In;
        Figures.Out += Out;
        Figures.MostTemporaries = std::max(Figures.MostTemporaries, After.Temporaries.size());
        std::printf(
            "run %2d: kill at %4d ms (gone at %4.0f): %-60s in %3d, out %3d; folder: %3d plain, %3d encrypted, "
            "%d both, %zu temporary\n",
            Run, At, R.Ms, Where.c_str(), In, Out, After.Count(true, false), After.Count(false, true),
            After.Count(true, true), After.Temporaries.size());
        Last = After;
    }
    ASSERT_FALSE(HasFailure());

    // A run to the end puts in what is plain, takes out the rest, and
    // replaces every temporary file that a kill left.
    const FILETIME Since = Now();
    RunChild(-1);
    const TFolder Final = Inspect(Since);
    EXPECT_EQ(Final.Temporaries.size(), 0u);
    EXPECT_TRUE(Final.Files[size_t(kill::InTheWayFile)].Both()) << "the file in the way and its copy stay";
    for (int i = 0; i < FileCount; ++i) {
        const bool WasPlain = Last.Files[size_t(i)].Plain;
        EXPECT_EQ(Final.Files[size_t(i)].Plain, !WasPlain || i == kill::InTheWayFile) << FileName(i);
        EXPECT_EQ(Final.Files[size_t(i)].Encrypted, WasPlain || i == kill::UnlistedFile) << FileName(i);
    }

    std::printf(
        "%d kills (seed %llu): %d mid-file (%d left a temporary file, %d between a file's rename and the "
        "deletion of its input), %d between files, %d after the batch had ended; files in %d, out %d; "
        "temporary files in the folder at most %zu\n",
        Kills, Seed, Figures.Temporary + Figures.Undeleted, Figures.Temporary, Figures.Undeleted, Figures.Between,
        Figures.Finished, Figures.In, Figures.Out, Figures.MostTemporaries);
}

// A folder named as a whole (every plain file in it goes in, the
// encrypted ones are left alone) and killed at random moments: a killed
// folder batch named again goes on from what the last one left, and what a
// kill left unfinished is never put into the safe as a file of its own.
TEST_F(BatchKill, KilledFolderBatchesNeverLoseAFile)
{
    const auto AllPlain = [this] {
        for (int i = 0; i < FileCount; ++i) {
            WriteBytes(Temp.PathOf(FileName(i)), Expected[size_t(i)]);
            DeleteFileW(WideText(Temp.PathOf(FileName(i) + EncryptedExtension)).c_str());
            DeleteFileW(WideText(Temp.PathOf(FileName(i) + EncryptedExtension + TempSuffix)).c_str());
        }
    };
    AllPlain();
    const char* SeedText = std::getenv("DK_KILL_SEED");
    const unsigned long long Seed = SeedText ? std::strtoull(SeedText, nullptr, 10) : std::random_device{}();
    std::printf("seed %llu (DK_KILL_SEED=%llu draws the same kill moments)\n", Seed, Seed);
    std::mt19937_64 Random(Seed);

    FILETIME Since = Now();
    const TRun Whole = RunChild(-1, {}, true);
    TFolder Last = Inspect(Since);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(Last.Count(false, true), FileCount) << "a whole folder batch puts every file in";
    std::printf("whole folder batch of %d files: %.0f ms\n", FileCount, Whole.Ms);
    std::uniform_int_distribution<int> Moment(0, std::max(1, int(Whole.Ms)));

    int Finished = 0, LeftTemporary = 0;
    for (int Run = 1; Run <= FolderKills && !HasFailure(); ++Run) {
        SCOPED_TRACE("run " + std::to_string(Run));
        // Every file in: the folder is made plain again for the next kills.
        if (Last.Count(false, true) == FileCount) AllPlain();
        Since = Now();
        const TRun R = RunChild(Moment(Random), {}, true);
        const TFolder After = Inspect(Since);
        EXPECT_LE(After.NewTemporaries.size(), 1u) << "a kill leaves at most one temporary file";
        EXPECT_EQ(After.Count(true, false) + After.Count(true, true) + After.Count(false, true), FileCount);
        Finished += !R.Killed;
        LeftTemporary += !After.NewTemporaries.empty();
        Last = After;
    }
    ASSERT_FALSE(HasFailure());

    // Named once more to the end: every file in, nothing left over.
    if (Last.Count(false, true) == FileCount) AllPlain();
    Since = Now();
    RunChild(-1, {}, true);
    const TFolder Final = Inspect(Since);
    EXPECT_EQ(Final.Temporaries.size(), 0u);
    EXPECT_EQ(Final.Count(false, true), FileCount);
    std::printf("%d kills of folder batches (seed %llu): %d left a temporary file, %d came after the batch had ended\n",
                FolderKills, Seed, LeftTemporary, Finished);
}

// ---- The safe list over killed runs ---------------------------------------------------

// The last time the system changed the file's entry: for a copy that a
// batch made, the moment it was renamed into place. 0 when it is not there.
int64_t CommittedAt(const std::string& Path)
{
    const HANDLE File = CreateFileW(WideText(Path).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (File == INVALID_HANDLE_VALUE) return 0;
    FILE_BASIC_INFO Info{};
    const bool Got = GetFileInformationByHandleEx(File, FileBasicInfo, &Info, sizeof Info);
    CloseHandle(File);
    return Got ? Info.ChangeTime.QuadPart : 0;
}

int64_t Ticks(const FILETIME& Time) { return int64_t(Time.dwHighDateTime) << 32 | Time.dwLowDateTime; }

// The safe list as a restart loads it from Home.
std::vector<std::string> SavedList(const std::string& Home)
{
    const std::string Name = Home + SafeListName;
    if (!FileExists(Name)) return {};
    TStringList List;
    List.SetText(SafeListText(ReadFileBytes(Name), AnsiToUtf8));
    return {List.begin(), List.end()};
}

bool Lists(const std::vector<std::string>& List, const std::string& Path)
{
    return std::find(List.begin(), List.end(), Path) != List.end();
}

// The program's own safe list over whole runs of several batches, killed a
// hundred times and started again after each kill, as a power cut and the
// next start would: the list that the restart loads names every file whose
// encrypted copy was committed more than two seconds before the kill, and
// no file whose plain copy came back more than two seconds before it; an
// entry of a file that the run did not touch stays as it was. A run to the
// end leaves the list and the folder as one.
TEST_F(BatchKill, KilledRunsKeepTheSafeList)
{
    const std::string Home = Temp.PathOf("home\\");
    ASSERT_TRUE(CreateDirectoryW(WideText(Home).c_str(), nullptr));
    for (int i = 0; i < FileCount; ++i) WriteBytes(Temp.PathOf(FileName(i)), Expected[size_t(i)]);
    const char* SeedText = std::getenv("DK_KILL_SEED");
    const unsigned long long Seed = SeedText ? std::strtoull(SeedText, nullptr, 10) : std::random_device{}();
    std::printf("seed %llu (DK_KILL_SEED=%llu draws the same kill moments)\n", Seed, Seed);
    std::mt19937_64 Random(Seed);
    constexpr int64_t Margin = 2 * 10'000'000;  // two seconds, in FILETIME's 100 ns

    // Checks the list after a run against the folder.
    const auto Check = [&](const std::vector<std::string>& Before, const FILETIME& Since, const TRun& R) {
        const std::vector<std::string> After = SavedList(Home);
        int Listed = 0, Unsettled = 0;
        for (int i = 0; i < FileCount; ++i) {
            const std::string Plain = Temp.PathOf(FileName(i)), Encrypted = Plain + EncryptedExtension;
            const bool HasPlain = FileExists(Plain), HasEncrypted = FileExists(Encrypted);
            const bool IsListed = Lists(After, Plain);
            Listed += IsListed;
            if (HasPlain == HasEncrypted) continue;  // both: not settled either way
            const int64_t At = CommittedAt(HasEncrypted ? Encrypted : Plain);
            if (At < Ticks(Since)) {
                EXPECT_EQ(IsListed, Lists(Before, Plain)) << FileName(i) << ": untouched, yet its entry changed";
                continue;
            }
            if (R.Killed && At + Margin >= Ticks(R.KilledAt)) {
                ++Unsettled;  // within the last two seconds: either way
                continue;
            }
            EXPECT_EQ(IsListed, HasEncrypted)
                << FileName(i) << (HasEncrypted ? " went in" : " came out")
                << (R.Killed ? " " + std::to_string((Ticks(R.KilledAt) - At) / 10'000) + " ms before the kill"
                             : " in a run that ended")
                << ", and the list " << (IsListed ? "names it" : "does not name it");
        }
        return std::pair(Listed, Unsettled);
    };

    // A whole run first, which puts every file in; its length is the range
    // of the kill moments.
    FILETIME Since = Now();
    const TRun Whole = RunChild(-1, Home);
    Inspect(Since);
    Check({}, Since, Whole);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(SavedList(Home).size(), size_t(FileCount));
    std::printf("whole run of %d files in 4 batches a second apart: %.0f ms\n", FileCount, Whole.Ms);
    std::uniform_int_distribution<int> Moment(0, std::max(1, int(Whole.Ms)));

    int Unsettled = 0;
    for (int Run = 1; Run <= Kills && !HasFailure(); ++Run) {
        SCOPED_TRACE("run " + std::to_string(Run));
        const std::vector<std::string> Before = SavedList(Home);
        const int At = Moment(Random);
        Since = Now();
        const TRun R = RunChild(At, Home);
        Inspect(Since);
        const auto [Listed, Within] = Check(Before, Since, R);
        Unsettled += Within;
        std::printf("run %2d: kill at %4d ms (%s): %3d listed, %d changed within the last two seconds\n", Run, At,
                    R.Killed ? "killed" : "the run had ended", Listed, Within);
    }
    ASSERT_FALSE(HasFailure());

    Since = Now();
    const std::vector<std::string> Before = SavedList(Home);
    const TRun Final = RunChild(-1, Home);
    Inspect(Since);
    Check(Before, Since, Final);
    std::printf("%d kills (seed %llu): %d files changed within two seconds of a kill\n", Kills, Seed, Unsettled);
}

}  // namespace
}  // namespace dk::test
