// The file layer: names reach exactly their file, and a file is replaced
// whole or not at all, whatever happens while it is written (a failing
// write, a full disk, a kill).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Raises.h"
#include "TempFolder.h"
#include "classlib/Exceptions.h"
#include "classlib/FileFaults.h"
#include "classlib/Files.h"
#include "classlib/StringLists.h"
#include "crypto/aes.h"

#ifndef _WIN32
#include <csignal>
#include <cstdlib>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace dk {
namespace {

using namespace dk::test;
namespace fs = std::filesystem;

const uint8_t Key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

class Files : public ::testing::Test {
protected:
    TTempFolder Temp{"files"};
    std::string PathOf(std::string_view Name) const { return Temp.PathOf(Name); }
    bool Exists(std::string_view Name) const { return fs::exists(FsPath(PathOf(Name))); }
};

TEST_F(Files, ReplacingFileReplacesOnlyOnCommit)
{
    const std::string Target = PathOf("list.txt");
    WriteBytes(Target, "old");
    {
        TReplacingFile File(Target);
        File.Stream().WriteFully("new", 3);
        EXPECT_EQ(ReadBytes(Target), "old") << "nothing changes before Commit";
        EXPECT_TRUE(Exists("list.txt.unfinished"));
    }
    EXPECT_EQ(ReadBytes(Target), "old") << "dropped without Commit";
    EXPECT_FALSE(Exists("list.txt.unfinished"));

    WriteBytes(PathOf("list.txt.unfinished"), "left by a killed run");
    WriteFileReplacing(Target, "new");
    EXPECT_EQ(ReadBytes(Target), "new");
    EXPECT_FALSE(Exists("list.txt.unfinished")) << "a left-over temporary file is replaced, then renamed";

    WriteFileReplacing(PathOf("fresh.txt"), "");
    EXPECT_TRUE(Exists("fresh.txt"));
    EXPECT_EQ(ReadBytes(PathOf("fresh.txt")), "");
}

// Records every file operation, and fails the one asked for: an operation
// on a file whose name ends so.
class TFaultLog : public TFileFaults {
public:
    TFaultLog() { FileFaults = this; }
    ~TFaultLog() override { FileFaults = nullptr; }
    bool Fails(TFileOp Op, const std::string& Path) override
    {
        Log.push_back({Op, Path});
        return Failing && Op == *Failing && Path.ends_with(FailingName);
    }
    // The index of the first such operation; -1 when none came.
    ptrdiff_t Find(TFileOp Op, const std::string& Path) const
    {
        for (size_t i = 0; i < Log.size(); ++i)
            if (Log[i].first == Op && Log[i].second == Path) return ptrdiff_t(i);
        return -1;
    }
    std::vector<std::pair<TFileOp, std::string>> Log;
    std::optional<TFileOp> Failing;
    std::string FailingName;
};

TEST_F(Files, CommitFlushesTheWholeFileBeforeItRenames)
{
    TFaultLog Seam;
    WriteFileReplacing(PathOf("list.dat"), "new");
    const ptrdiff_t Flushed = Seam.Find(TFileOp::Flush, PathOf("list.dat.unfinished"));
    const ptrdiff_t Renamed = Seam.Find(TFileOp::Rename, PathOf("list.dat"));
    ASSERT_GE(Flushed, 0) << "never flushed";
    ASSERT_GE(Renamed, 0) << "never renamed";
    EXPECT_LT(Flushed, Renamed);
    EXPECT_EQ(ReadBytes(PathOf("list.dat")), "new");
}

// Each step of writing an encrypted copy failing in turn: the error reaches
// the caller, the earlier copy and the input stay, no temporary file is left.
TEST_F(Files, EveryFailingStepOfAReplaceKeepsWhatWasThere)
{
    const struct {
        TFileOp Op;
        const char* Name;  // the end of the file's name
        const char* Error;
    } Cases[] = {
        {TFileOp::Open, "in.txt", "Cannot open file"},
        {TFileOp::Read, "in.txt", "could not be read"},  // a failing disk, not a damaged file
        {TFileOp::Open, ".unfinished", "Cannot create file"},
        {TFileOp::Write, ".unfinished", "Stream write error"},
        {TFileOp::Flush, ".unfinished", "Stream write error"},
        {TFileOp::Rename, "out.enc", "Cannot create file"},
    };
    WriteBytes(PathOf("in.txt"), std::string(100000, 'n'));
    WriteBytes(PathOf("out.enc"), "the earlier copy");
    for (const auto& Case : Cases) {
        SCOPED_TRACE(std::string(Case.Name) + " " + Case.Error);
        TFaultLog Seam;
        Seam.Failing = Case.Op;
        Seam.FailingName = Case.Name;
        const std::string Message = MessageOf([&] { CipherFile(PathOf("in.txt"), PathOf("out.enc"), Key, 16, true); });
        EXPECT_NE(Message.find(Case.Error), std::string::npos) << Message;
        EXPECT_EQ(Message.find("Invalid file format"), std::string::npos) << Message;
        EXPECT_EQ(ReadBytes(PathOf("out.enc")), "the earlier copy");
        EXPECT_EQ(ReadBytes(PathOf("in.txt")), std::string(100000, 'n'));
        EXPECT_FALSE(Exists("out.enc.unfinished"));
    }
}

// Kept existing: a file of the target's name is never replaced, whether it
// was there before or came while the new one was written.
TEST_F(Files, KeepExistingNeverReplacesATarget)
{
    WriteBytes(PathOf("report.doc"), "the newer report");
    try {
        TReplacingFile File(PathOf("report.doc"), true);
        ADD_FAILURE() << "made beside an existing file";
    } catch (const EFCreateError& Error) {
        EXPECT_NE(Error.Message().find("It exists already."), std::string::npos) << Error.Message();
    }
    EXPECT_FALSE(Exists("report.doc.unfinished"));

    TReplacingFile File(PathOf("late.doc"), true);
    File.Stream().WriteFully("decrypted", 9);
    WriteBytes(PathOf("late.doc"), "made meanwhile");
    EXPECT_THROW(File.Commit(), EFCreateError);
    EXPECT_EQ(ReadBytes(PathOf("late.doc")), "made meanwhile");
    EXPECT_FALSE(Exists("late.doc.unfinished"));
    EXPECT_EQ(ReadBytes(PathOf("report.doc")), "the newer report");
}

TEST_F(Files, FolderAsTargetIsRefusedAndKept)
{
    fs::create_directory(FsPath(PathOf("folder")));
    const std::string Refused = MessageOf<EFCreateError>([&] { WriteFileReplacing(PathOf("folder"), "x"); });
    EXPECT_EQ(Refused.rfind("Cannot create file \"" + PathOf("folder") + "\". ", 0), 0u) << Refused;
    EXPECT_TRUE(fs::is_directory(FsPath(PathOf("folder"))));
    EXPECT_FALSE(Exists("folder.unfinished"));
    // A target in a missing folder names the target, not the temporary file.
    const std::string Missing = MessageOf<EFCreateError>([&] { WriteFileReplacing(PathOf("none/x.txt"), "x"); });
    EXPECT_EQ(Missing.rfind("Cannot create file \"" + PathOf("none/x.txt") + "\". ", 0), 0u) << Missing;
}

TEST_F(Files, InputMustBeARegularFile)
{
    fs::create_directory(FsPath(PathOf("folder")));
    EXPECT_THROW(TFileStream(PathOf("folder"), TFileMode::OpenRead), EFOpenError);
    EXPECT_THROW(CipherFile(PathOf("folder"), PathOf("out"), Key, 16, true), EFOpenError);
    EXPECT_FALSE(Exists("out"));
    EXPECT_FALSE(Exists("out.unfinished"));
}

TEST_F(Files, SizeBeyond32BitsIsExact)
{
    const int64_t Size = (int64_t(5) << 30) + 7;  // past 5 GiB, sparse
    WriteBytes(PathOf("sparse"), "");
    fs::resize_file(FsPath(PathOf("sparse")), uintmax_t(Size));
    TFileStream File(PathOf("sparse"), TFileMode::OpenRead);
    EXPECT_EQ(File.Size(), Size);
}

// One split of a path into folder and name serves the list's rows, the
// progress window, the Explorer entry's working folder and the file layer:
// both separators, drive roots and drive-relative names, shares and the
// extended prefixes, and the two halves always give the path back.
TEST(PathSplit, FolderAndNameOfEveryKindOfPath)
{
    const struct {
        const char* Path;
        const char* Folder;
        const char* Name;
    } Cases[] = {
        {"C:\\Users\\ann\\report.doc", "C:\\Users\\ann\\", "report.doc"},
        {"C:/Users/ann/report.doc", "C:/Users/ann/", "report.doc"},
        {"C:\\Users/ann\\report.doc", "C:\\Users/ann\\", "report.doc"},
        {"C:\\a/b.txt", "C:\\a/", "b.txt"},
        {"C:\\", "C:\\", ""},
        {"C:", "C:", ""},
        {"C:report.doc", "C:", "report.doc"},
        {"c:report.doc", "c:", "report.doc"},
        {"report.doc", "", "report.doc"},
        {"", "", ""},
        {"C:\\a\\", "C:\\a\\", ""},
        {"\\\\server\\share\\\u65e5\u672c.txt", "\\\\server\\share\\", "\u65e5\u672c.txt"},
        {"\\\\server\\share", "\\\\server\\", "share"},
        {"\\\\?\\C:\\a\\b.txt", "\\\\?\\C:\\a\\", "b.txt"},
        {"\\\\?\\C:\\", "\\\\?\\C:\\", ""},
        {"\\\\?\\UNC\\server\\share\\x.txt", "\\\\?\\UNC\\server\\share\\", "x.txt"},
        {"\\\\.\\CON", "\\\\.\\", "CON"},
        {"/tmp/x/a.txt", "/tmp/x/", "a.txt"},
        // A ":" past the drive names no folder.
        {"C:\\a\\b.txt:stream", "C:\\a\\", "b.txt:stream"},
        {"1:x", "", "1:x"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Path);
        EXPECT_EQ(ExtractFilePath(Case.Path), Case.Folder);
        EXPECT_EQ(ExtractFileName(Case.Path), Case.Name);
        EXPECT_EQ(ExtractFilePath(Case.Path) + ExtractFileName(Case.Path), Case.Path);
        // The wide form, for names kept as the system gave them, cuts at
        // the same place: each byte widened on its own keeps every position
        // (no byte of a UTF-8 sequence is a separator or a ":").
        const std::string_view Path = Case.Path;
        EXPECT_EQ(NameStart(std::wstring(Path.begin(), Path.end())), NameStart(Path));
    }
}

#ifdef _WIN32

// Each name next to what a best-fit mapping to code page 1252 would make of
// it: working on the name must never touch the look-alike.
TEST_F(Files, NamesReachExactlyTheirFile)
{
    const struct {
        const char* Name;
        const char* LookAlike;
    } Cases[] = {
        {"\u03a9mega.txt", "Omega.txt"},
        {"\u0101.txt", "a.txt"},
        {"\u65e5\u672c\u8a9e.txt", nullptr},
        {"\U0001F600.txt", nullptr},
        {"x\uff02y.txt", nullptr},
        {"a\uff3c..\uff3c"
         "b.txt",
         "b.txt"},
        {"plain.txt", nullptr},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const std::string Plain = PathOf(Case.Name);
        const std::string Contents = std::string("the contents of ") + Case.Name;
        WriteBytes(Plain, Contents);
        if (Case.LookAlike) WriteBytes(PathOf(Case.LookAlike), "someone else's file");

        EXPECT_TRUE(FileExists(Plain));
        CipherFile(Plain, Plain + ".DorvaKess", Key, 16, true);
        ASSERT_TRUE(DeleteFileAt(Plain));
        EXPECT_FALSE(FileExists(Plain));
        CipherFile(Plain + ".DorvaKess", Plain, Key, 16, false);
        EXPECT_EQ(ReadBytes(Plain), Contents);
        if (Case.LookAlike) {
            EXPECT_EQ(ReadBytes(PathOf(Case.LookAlike)), "someone else's file");
            EXPECT_FALSE(Exists(std::string(Case.LookAlike) + ".DorvaKess"));
        }
        EXPECT_TRUE(RenameFileOver(Plain + ".DorvaKess", Plain + ".moved"));
        EXPECT_TRUE(FileExists(Plain + ".moved"));
    }
    for (const auto& Entry : fs::directory_iterator(FsPath(Temp.Path())))
        EXPECT_EQ(Entry.path().wstring().find(L'?'), std::wstring::npos) << "a name became question marks";
}

TEST_F(Files, PathsOfTheSystem)
{
    EXPECT_EQ(ExtractFilePath("C:\\a\\b.txt"), "C:\\a\\");
    EXPECT_EQ(ExtractFilePath("C:b.txt"), "C:");
    EXPECT_EQ(ExtractFilePath("b.txt"), "");
    const std::string Folder = ExecutableFolder();
    EXPECT_TRUE(FileExists(Folder + "files_test.exe")) << Folder;
    EXPECT_EQ(ModuleFileName(), Folder + "files_test.exe");
    fs::create_directory(FsPath(PathOf("\u03a9 long folder")));
    const std::string Short = ShortPathName(PathOf("\u03a9 long folder"));
    EXPECT_FALSE(Short.empty());
    EXPECT_TRUE(DirectoryExists(Short)) << Short;
    EXPECT_EQ(FullPathName(PathOf("\u03a9 long folder\\..\\x")), PathOf("x"));
}

#else

// A small file system of our own that runs out of space (or of file
// entries); it needs root, and the test is skipped without.
class SmallDisk : public Files {
protected:
    void Mount(const std::string& Options)
    {
        if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
        Dir = PathOf("small");
        fs::create_directory(Dir);
        if (mount("tmpfs", Dir.c_str(), "tmpfs", 0, Options.c_str()) != 0) GTEST_SKIP() << "cannot mount tmpfs";
        Mounted = true;
    }
    void TearDown() override
    {
        if (Mounted) umount(Dir.c_str());
    }
    std::string Dir;
    bool Mounted = false;
};

TEST_F(SmallDisk, FullDiskKeepsTheOldListAndTheOnlyCopy)
{
    Mount("size=64k");
    TStringList Old;
    for (int i = 0; i < 100; ++i) Old.Add("C:\\Users\\ann\\Documents\\report " + std::to_string(i) + ".doc");
    Old.SaveToFile(Dir + "/files.dat");
    const std::string Saved = ReadBytes(Dir + "/files.dat");

    TStringList Longer = Old;
    for (int i = 0; i < 2000; ++i) Longer.Add("C:\\Users\\ann\\Pictures\\holiday " + std::to_string(i) + ".jpg");
    EXPECT_THROW(Longer.SaveToFile(Dir + "/files.dat"), EWriteError);
    EXPECT_EQ(ReadBytes(Dir + "/files.dat"), Saved) << "the old list is kept whole";
    EXPECT_FALSE(fs::exists(Dir + "/files.dat.unfinished"));

    // Re-encrypting into an existing encrypted file, its only copy.
    WriteBytes(Dir + "/v1.txt", std::string(20000, 'a'));
    CipherFile(Dir + "/v1.txt", Dir + "/v1.enc", Key, 16, true);
    const std::string OnlyCopy = ReadBytes(Dir + "/v1.enc");
    WriteBytes(PathOf("v2.txt"), std::string(40000, 'b'));
    EXPECT_THROW(CipherFile(PathOf("v2.txt"), Dir + "/v1.enc", Key, 16, true), EWriteError);
    EXPECT_EQ(ReadBytes(Dir + "/v1.enc"), OnlyCopy);
    EXPECT_FALSE(fs::exists(Dir + "/v1.enc.unfinished"));
}

TEST_F(SmallDisk, NoRoomForANewFileWritesTheListInPlace)
{
    // Two entries: the folder itself and files.dat; no new file can be made.
    Mount("size=64k,nr_inodes=2");
    WriteBytes(Dir + "/files.dat", "C:\\old.txt\r\n");
    ASSERT_EQ(ReadBytes(Dir + "/files.dat"), "C:\\old.txt\r\n");
    EXPECT_THROW(WriteFileReplacing(Dir + "/files.dat", "x"), EFCreateError) << "the fixture leaves no room";

    TStringList List;
    List.Add("C:\\new.txt");
    List.SaveToFile(Dir + "/files.dat");
    EXPECT_EQ(ReadBytes(Dir + "/files.dat"), "C:\\new.txt\r\n");
    EXPECT_THROW(List.SaveToFile(Dir + "/other.dat"), EFCreateError) << "no fallback for a file that is not there";
}

// A writer killed at any point leaves the old contents under the real name;
// its temporary file is replaced by the next writer.
TEST_F(Files, KilledWriterLeavesTheOldFile)
{
    const std::string Target = PathOf("files.dat");
    WriteBytes(Target, "old list\r\n");
    for (int Kill = 0; Kill < 3; ++Kill) {
        const pid_t Child = fork();
        ASSERT_GE(Child, 0);
        if (Child == 0) {
            TReplacingFile File(Target);
            File.Stream().WriteFully("new list, half written", 22);
            if (Kill == 2) File.Commit();
            raise(SIGKILL);
        }
        int Status = 0;
        waitpid(Child, &Status, 0);
        ASSERT_TRUE(WIFSIGNALED(Status));
        if (Kill < 2) {
            EXPECT_EQ(ReadBytes(Target), "old list\r\n");
            EXPECT_TRUE(Exists("files.dat.unfinished"));
        } else {
            EXPECT_EQ(ReadBytes(Target), "new list, half written");
            EXPECT_FALSE(Exists("files.dat.unfinished"));
        }
    }
}

TEST_F(Files, ReadErrorIsNotTheEndOfTheList)
{
    // Reading a process's memory at address 0 fails with an I/O error.
    TStringList List;
    List.Add("kept");
    EXPECT_THROW(List.LoadFromFile("/proc/self/mem"), EReadError);
    EXPECT_EQ(List.Count(), 1u);
}

#endif

}  // namespace
}  // namespace dk
