// The batch against faults: every file operation failing in turn over a
// mixed batch, and Cancel at the edges of a batch. Whatever fails, no file
// is lost: each is there as its plain text or as an encrypted copy that
// opens to it, and the safe list says what the batch did up to the fault.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "BatchFixture.h"
#include "app/decoder.h"
#include "app/names.h"
#include "app/password.h"
#include "classlib/FileFaults.h"

namespace dk::test {
namespace {

// Fails the N-th file operation in the test's folder (counting from 1).
class TNthFault : public TFileFaults {
public:
    TNthFault(std::string Folder, int N) : FFolder(std::move(Folder)), FN(N) { FileFaults = this; }
    ~TNthFault() override { FileFaults = nullptr; }
    bool Fails(TFileOp, const std::string& Path) override
    {
        if (!Path.starts_with(FFolder)) return false;
        return ++FCount == FN;
    }
    bool Fired() const { return FCount >= FN; }

private:
    const std::string FFolder;
    const int FN;
    std::atomic<int> FCount{0};
};

class FaultMatrix : public BatchTest {
protected:
    struct TFile {
        std::string Name;      // the plain name
        std::string Contents;  // what it holds
        bool Encrypted;        // named in the batch by its encrypted copy
        bool Listed;           // in the safe before the batch
    };
    // Plain and encrypted, one empty, one above a chunk (128 KiB), one the
    // safe does not list, and last one whose plain name is taken.
    const std::vector<TFile> Files = {
        {"plain.txt", "plain text", false, false},
        {"listed.doc", "in the safe", true, true},
        {"empty.txt", "", false, false},
        {"large.bin", std::string(300000, 'L'), false, false},
        {"stranger.txt", "from elsewhere", true, false},
        {"taken.txt", "the older one", true, true},
    };
    const std::string InTheWay = "a newer file of that name";

    void Prepare()
    {
        for (const auto& Entry : std::filesystem::directory_iterator(FsPath(Temp.Path())))
            std::filesystem::remove(Entry.path());
        Main->SafeList.Clear();
        Main->SafeList.Add(PathOf("elsewhere.txt"));
        for (const auto& F : Files) {
            if (F.Encrypted) Encrypt(F.Name, F.Contents);
            else Write(F.Name, F.Contents);
            if (F.Listed) Main->SafeList.Add(PathOf(F.Name));
        }
        Write("taken.txt", InTheWay);
        Main->refreshview();
        Reports.clear();
    }
    std::vector<std::string> Batch() const
    {
        std::vector<std::string> Paths;
        for (const auto& F : Files) Paths.push_back(PathOf(F.Name + (F.Encrypted ? EncryptedExtension : "")));
        return Paths;
    }
    // The contents of Name's encrypted copy, or "(none)" where it does not
    // open under the password.
    std::string Opened(const std::string& Name) const
    {
        try {
            return Decrypted(Name);
        } catch (const std::exception& Error) {
            return std::string("(") + Error.what() + ")";
        }
    }
};

TEST_F(FaultMatrix, EveryFailingFileOperationLosesNothing)
{
    int Runs = 0;
    for (int N = 1;; ++N) {
        SCOPED_TRACE("file operation " + std::to_string(N) + " fails");
        Prepare();
        bool Fired = false;
        {
            TNthFault Seam(Temp.Path(), N);
            Run(Batch());
            Fired = Seam.Fired();
        }
        ++Runs;

        // Every file is there, as its plain text or as a copy that opens to it.
        for (const auto& F : Files) {
            SCOPED_TRACE(F.Name);
            if (F.Name == "taken.txt") {
                EXPECT_EQ(Read(F.Name), InTheWay);
                EXPECT_EQ(Opened(F.Name), F.Contents);
                continue;
            }
            const bool Plain = Exists(F.Name) && Read(F.Name) == F.Contents;
            const bool Copy = Exists(F.Name + EncryptedExtension) && Opened(F.Name) == F.Contents;
            EXPECT_TRUE(Plain || Copy) << "lost";
            if (Exists(F.Name)) {
                EXPECT_EQ(Read(F.Name), F.Contents) << "half-written under its name";
            }
            if (Exists(F.Name + EncryptedExtension)) {
                EXPECT_EQ(Opened(F.Name), F.Contents) << "a damaged copy";
            }
        }
        // Nothing else under a real name.
        for (const auto& Entry : std::filesystem::directory_iterator(FsPath(Temp.Path()))) {
            const std::string Name = Entry.path().filename().string();
            if (Name.ends_with(".unfinished")) continue;
            bool Known = false;
            for (const auto& F : Files) Known = Known || Name == F.Name || Name == F.Name + EncryptedExtension;
            EXPECT_TRUE(Known) << Name;
        }

        // The safe list: the earlier one, changed file by file up to the one
        // that failed, which the message names.
        ASSERT_FALSE(Reports.empty());
        const std::string& Report = Reports.back();
        std::vector<std::string> Expected = {PathOf("elsewhere.txt"), PathOf("listed.doc"), PathOf("taken.txt")};
        for (const auto& F : Files) {
            const std::string Named = PathOf(F.Name + (F.Encrypted ? EncryptedExtension : ""));
            if (Report.find("\"" + Named + "\" could not be processed") != std::string::npos) break;
            if (!F.Encrypted) Expected.push_back(PathOf(F.Name));
            else if (F.Listed) std::erase(Expected, PathOf(F.Name));
        }
        EXPECT_EQ(Safe(), Expected) << Report;
        EXPECT_EQ(Rows(), Safe());
        EXPECT_NE(Report.find("could not be processed"), std::string::npos) << Report;

        if (!Fired) {
            // The batch without a fault: it ends at the file in the way.
            EXPECT_NE(Report.find("\"" + PathOf("taken.txt") + "\" exists already"), std::string::npos) << Report;
            EXPECT_NE(Report.find(PathOf("stranger.txt.DorvaKess")), std::string::npos) << Report;
            EXPECT_EQ(Leftovers(), 0u);
            break;
        }
    }
    RecordProperty("runs", Runs);
    EXPECT_GT(Runs, 20) << "the batch does more than that many file operations";
}

// Fails every read of one file, as a failing disk or a lost network share.
class TReadFails : public TFileFaults {
public:
    explicit TReadFails(std::string Path) : FPath(std::move(Path)) { FileFaults = this; }
    ~TReadFails() override { FileFaults = nullptr; }
    bool Fails(TFileOp Op, const std::string& Path) override { return Op == TFileOp::Read && Path == FPath; }

private:
    const std::string FPath;
};

// A file that cannot be read is not called damaged: the message says that
// it could not be read and why, and the file stays as it was, in either
// direction.
TEST_F(BatchTest, AFailingReadIsSaidAsSuchAndKeepsTheFile)
{
    Write("plain.txt", "plain");
    Encrypt("listed.txt", "listed");
    Main->SafeList.Add(PathOf("listed.txt"));
    for (const char* Name : {"plain.txt", "listed.txt.DorvaKess"}) {
        SCOPED_TRACE(Name);
        Reports.clear();
        {
            TReadFails Seam(PathOf(Name));
            Run({PathOf(Name)});
        }
        ASSERT_EQ(Reports.size(), 1u);
        EXPECT_NE(Reports[0].find("could not be read"), std::string::npos) << Reports[0];
        EXPECT_EQ(Reports[0].find("Invalid file format"), std::string::npos) << Reports[0];
    }
    EXPECT_EQ(Read("plain.txt"), "plain");
    EXPECT_FALSE(Exists("plain.txt.DorvaKess"));
    EXPECT_EQ(Decrypted("listed.txt"), "listed");
    EXPECT_FALSE(Exists("listed.txt"));
    EXPECT_EQ(Safe(), std::vector<std::string>{PathOf("listed.txt")});
    EXPECT_EQ(Leftovers(), 0u);
}

// A worker of its own, run on this thread, that Cancel stops.
class CancelEdges : public BatchTest {
protected:
    // Runs a batch whose Cancel is set when the file at CancelAt is shown
    // (-1: before the batch begins); what it says of files left alone.
    bool RunCancelled(const std::vector<std::string>& Paths, int CancelAt)
    {
        std::atomic<bool> Cancel{CancelAt < 0};
        struct TView : TBatchView {
            std::atomic<bool>& Cancel;
            std::vector<std::string> Paths;
            int At;
            explicit TView(std::atomic<bool>& C, std::vector<std::string> P, int A)
                : Cancel(C), Paths(std::move(P)), At(A)
            {
            }
            void ShowFile(const std::string& Path, const TBatchPlace&) override
            {
                if (At >= 0 && Path == Paths[size_t(At)]) Cancel = true;
            }
            void ShowPercent(int) override {}
        } View(Cancel, Paths, CancelAt);
        uint8_t K[16];
        Key(K);
        deco Worker(Paths, Main->SafeList, View, K, Cancel);
        Worker.RunBatch();
        return Worker.Stopped();
    }
};

TEST_F(CancelEdges, CancelBeforeTheBatchProcessesNothing)
{
    Write("a.txt", "a");
    EXPECT_TRUE(RunCancelled({PathOf("a.txt")}, -1));
    EXPECT_EQ(Read("a.txt"), "a");
    EXPECT_FALSE(Exists("a.txt.DorvaKess"));
    EXPECT_EQ(Safe(), std::vector<std::string>{});
}

TEST_F(CancelEdges, CancelDuringTheLastFileLeavesNothingUntouched)
{
    Write("a.txt", "a");
    Write("b.txt", "b");
    EXPECT_FALSE(RunCancelled({PathOf("a.txt"), PathOf("b.txt")}, 1)) << "no file was left alone";
    EXPECT_EQ(Safe(), (std::vector<std::string>{PathOf("a.txt"), PathOf("b.txt")}));
}

// A batch on a real disk that runs out of space (a small file system that
// batch_full_disk.sh mounts and names in DK_FULL_DISK): the file that does
// not fit fails, keeps its input and leaves no temporary file, and the
// files after it are left alone.
TEST_F(BatchTest, BatchOnAFullDiskLosesNothing)
{
    const char* Small = std::getenv("DK_FULL_DISK");
    if (!Small) GTEST_SKIP() << "no small disk (run by batch_full_disk.sh)";
    const std::string Folder = Small;
    const std::string Big(400 * 1024, 'b'), Other(400 * 1024, 'o');
    WriteBytes(Folder + "big.bin", Big);
    WriteBytes(Folder + "other.bin", Other);
    ASSERT_EQ(ReadBytes(Folder + "big.bin"), Big) << "the small disk holds both files";
    Run({Folder + "big.bin", Folder + "other.bin"});

    EXPECT_EQ(ReadBytes(Folder + "big.bin"), Big);
    EXPECT_EQ(ReadBytes(Folder + "other.bin"), Other);
    for (const auto& Entry : std::filesystem::directory_iterator(FsPath(Folder)))
        EXPECT_TRUE(Entry.path().filename() == "big.bin" || Entry.path().filename() == "other.bin")
            << Entry.path().filename().string();
    EXPECT_EQ(Safe(), std::vector<std::string>{});
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_NE(Reports[0].find("\"" + Folder + "big.bin\" could not be processed: Stream write error"),
              std::string::npos)
        << Reports[0];
    for (const char* Name : {"big.bin", "other.bin"}) DeleteFileAt(Folder + Name);
}

}  // namespace
}  // namespace dk::test
