// Batches over real files in a temporary folder, run by the real main
// window and progress window: the direction of each path, the order inside
// a file, Cancel, a failing file, requests that come while a batch runs, and
// the progress of a large file.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "AccessibleTest.h"
#include "BatchFixture.h"
#include "app/names.h"
#include "app/password.h"
#include "app/progresstext.h"
#include "classlib/Encoding.h"
#include "classlib/Handles.h"

namespace dk::test {
namespace {

TEST_F(BatchTest, EachPathGoesByItsOwnExtension)
{
    Write("a.txt", "alpha");
    Encrypt("b.doc", "bravo");
    Encrypt("X", "x-ray");  // X.DorvaKess, taken out as X.DORVAKESS
    Encrypt("Y", "yankee");
    Write("Z.dorvakess.txt", "zulu");
    Write("readme", "no extension");
    Encrypt("notes", "no extension either");
    Write("empty.txt", "");
    Main->SafeList.Add(PathOf("B.DOC"));  // matched without regard to case
    Main->SafeList.Add(PathOf("x"));
    Main->SafeList.Add(PathOf("Y"));
    Main->SafeList.Add(PathOf("notes"));

    Run({PathOf("a.txt"), PathOf("b.doc.DorvaKess"), PathOf("X.DORVAKESS"), PathOf("Y.Dorvakess"),
         PathOf("Z.dorvakess.txt"), PathOf("readme"), PathOf("notes.DorvaKess"), PathOf("empty.txt")});

    EXPECT_EQ(Reports, std::vector<std::string>{});
    const struct {
        const char* Name;
        bool Encrypted;  // left in the safe; otherwise taken out
        const char* Contents;
    } Expected[] = {
        {"a.txt", true, "alpha"},
        {"b.doc", false, "bravo"},
        {"X", false, "x-ray"},
        {"Y", false, "yankee"},
        {"Z.dorvakess.txt", true, "zulu"},
        {"readme", true, "no extension"},
        {"notes", false, "no extension either"},
        {"empty.txt", true, ""},
    };
    for (const auto& E : Expected) {
        SCOPED_TRACE(E.Name);
        const std::string Copy = std::string(E.Name) + ".DorvaKess";
        EXPECT_EQ(Exists(E.Name), !E.Encrypted);
        EXPECT_EQ(Exists(Copy), E.Encrypted);
        EXPECT_EQ(E.Encrypted ? Decrypted(E.Name) : Read(E.Name), E.Contents);
    }
    EXPECT_EQ(std::filesystem::file_size(FsPath(PathOf("empty.txt.DorvaKess"))), 16u);
    EXPECT_EQ(Safe(), (std::vector<std::string>{PathOf("a.txt"), PathOf("Z.dorvakess.txt"), PathOf("readme"),
                                                PathOf("empty.txt")}));
    EXPECT_EQ(Rows(), Safe()) << "the list view shows the safe";
    ASSERT_FALSE(Burner->Percents.empty());
    EXPECT_EQ(Burner->Percents.back(), 100) << "the empty file ends at 100";
    EXPECT_EQ(Burner->Shown, 1);
    EXPECT_EQ(Leftovers(), 0u);
}

TEST_F(BatchTest, PuttingAFileInTwiceListsItTwice)
{
    Write("x.txt", "first");
    Run({PathOf("x.txt")});
    Write("x.txt", "second");
    Run({PathOf("x.txt")});
    EXPECT_EQ(Safe(), (std::vector<std::string>{PathOf("x.txt"), PathOf("x.txt")}));
    EXPECT_EQ(Decrypted("x.txt"), "second") << "the newer copy replaced the older";
    EXPECT_FALSE(Exists("x.txt"));
}

// A folder nested past 400 characters, as synchronised folders and mail
// exports make them: its files go in and come out like any other, and the
// progress window, the safe list and the list view show their ordinary names.
TEST_F(BatchTest, FilesDeepInFoldersGoInAndComeOut)
{
    std::string Deep;
    for (int i = 0; i < 5; ++i) Deep += std::to_string(i) + std::string(90, 'd') + "\\";
    std::filesystem::create_directories(FsPath(PathOf(Deep)));
    ASSERT_GT(PathOf(Deep).size(), 400u);
    Write(Deep + "plain.txt", "plain deep down");
    Encrypt(Deep + "secret.doc", "secret deep down");
    Main->SafeList.Add(PathOf(Deep + "secret.doc"));

    const std::vector<std::string> Paths{PathOf(Deep + "plain.txt"), PathOf(Deep + "secret.doc.DorvaKess")};
    Run(Paths);

    EXPECT_EQ(Reports, std::vector<std::string>{});
    EXPECT_EQ(Decrypted(Deep + "plain.txt"), "plain deep down");
    EXPECT_FALSE(Exists(Deep + "plain.txt"));
    EXPECT_EQ(Read(Deep + "secret.doc"), "secret deep down");
    EXPECT_FALSE(Exists(Deep + "secret.doc.DorvaKess"));
    EXPECT_EQ(Burner->Files, Paths);
    EXPECT_EQ(Safe(), std::vector<std::string>{PathOf(Deep + "plain.txt")});
    EXPECT_EQ(Rows(), Safe());
}

TEST_F(BatchTest, EmptyWorkListDoesNothing)
{
    Run({});
    EXPECT_EQ(Burner->Shown, 0);
    EXPECT_FALSE(Main->Busy());
}

TEST_F(BatchTest, CancelDuringTheSecondOfFive)
{
    for (int i = 1; i <= 5; ++i) Write("f" + std::to_string(i), std::string(24 << 20, char('0' + i)));
    AtTurn([this](const std::string& Path) {
        if (Path == PathOf("f2")) CancelNow([this] { ClickCancel(); });
    });
    Run({PathOf("f1"), PathOf("f2"), PathOf("f3"), PathOf("f4"), PathOf("f5")});

    EXPECT_EQ(Safe(), (std::vector<std::string>{PathOf("f1"), PathOf("f2")})) << "the second file is completed";
    for (const char* Name : {"f3", "f4", "f5"}) {
        EXPECT_TRUE(Exists(Name)) << Name;
        EXPECT_FALSE(Exists(std::string(Name) + ".DorvaKess")) << Name;
    }
    EXPECT_EQ(Rows(), Safe());
    EXPECT_EQ(Reports, std::vector<std::string>{}) << "Cancel is not a failure";
    EXPECT_EQ(Leftovers(), 0u);
}

// Cancel without the mouse: Esc, and the Cancel button's default action as
// a screen reader invokes it. The file under way is completed, the next
// one is left alone.
TEST_F(BatchTest, CancelByEscOrByAScreenReader)
{
    const struct {
        const char* What;
        std::function<void()> Cancel;
    } Ways[] = {
        {"Esc", [this] { EXPECT_TRUE(PressKey(Burner->Handle(), VK_ESCAPE)); }},
        {"the screen reader's Cancel",
         [this] {
             TComPtr<IAccessible> Object = ClientObject(Burner->Handle());
             ASSERT_TRUE(Object);
             EXPECT_TRUE(HasChildWindow(Object.Get(), Burner->ProgressBar1.Handle())) << "the progress bar";
             EXPECT_TRUE(InvokeElement(Burner->Handle(), "Cancel"));
         }},
    };
    for (const auto& Way : Ways) {
        SCOPED_TRACE(Way.What);
        Main->SafeList.Clear();
        for (const char* Name : {"f1", "f2", "f3"}) Write(Name, std::string(24 << 20, Name[1]));
        AtTurn([&](const std::string& Path) {
            if (Path == PathOf("f2")) CancelNow(Way.Cancel);
        });
        Run({PathOf("f1"), PathOf("f2"), PathOf("f3")});
        EXPECT_EQ(Safe(), (std::vector<std::string>{PathOf("f1"), PathOf("f2")}));
        EXPECT_TRUE(Exists("f3"));
        EXPECT_FALSE(Exists("f3.DorvaKess"));
        for (const char* Name : {"f1", "f2", "f3"}) {
            DeleteFileAt(PathOf(Name));
            DeleteFileAt(PathOf(std::string(Name) + ".DorvaKess"));
        }
    }
}

// A file that fails or is kept: what the batch leaves of every file, what
// the safe lists, and the one report, which names the file and says what
// became of the others.
TEST_F(BatchTest, AFileThatFailsOrIsKeptIsSaidAndLosesNothing)
{
    // What a file of the folder must be afterwards: its plain text and what
    // its encrypted copy decrypts to; nullptr where that copy is not there.
    struct TAfter {
        std::string Name;
        const char* Plain;
        const char* Encrypted;
    };
    const std::string After = "The files after it were left as they were.";
    const struct {
        const char* What;
        // Makes the files and the list; what it gives is held through the batch.
        std::function<THandle()> Arrange;
        std::vector<std::string> Named;
        std::vector<std::string> Listed;  // the safe afterwards
        std::vector<TAfter> Files;
        std::vector<std::string> Said, NotSaid;  // in the report
    } Cases[] = {
        // f3 is missing: it cannot be opened, as an unreadable file cannot
        // (a folder is no failing file: it stands for the files in it).
        {"the third of five missing",
         [this] {
             for (const char* Name : {"f1", "f2", "f4", "f5"}) Write(Name, Name);
             return THandle();
         },
         {"f1", "f2", "f3", "f4", "f5"},
         {"f1", "f2"},
         {{"f3", nullptr, nullptr}, {"f4", "f4", nullptr}, {"f5", "f5", nullptr}},
         {"\"" + PathOf("f3") + "\" could not be processed: Cannot open file", After},
         {}},
        // A key whose count block does not open: the file fails, nothing is
        // made under the plain name, and the encrypted copy stays.
        {"the wrong password",
         [this] {
             Encrypt("doc.txt", "the letter");
             Main->SafeList.Add(PathOf("doc.txt"));
             LoginPassword = "not the password";
             return THandle();
         },
         {"doc.txt.DorvaKess"},
         {"doc.txt"},
         {{"doc.txt", nullptr, "the letter"}},
         {"Invalid file format"},
         {"files after it"}},  // it was the last file
        // A file the safe does not list may be under another password, which
        // the format cannot always tell: it is decrypted, its encrypted copy
        // kept and named, and the batch goes on.
        {"an encrypted file the safe does not list",
         [this] {
             Encrypt("stranger.txt", "from elsewhere");
             Write("next.txt", "next");
             Main->SafeList.Add(PathOf("kept.txt"));
             return THandle();
         },
         {"stranger.txt.DorvaKess", "next.txt"},
         {"kept.txt", "next.txt"},
         {{"stranger.txt", "from elsewhere", "from elsewhere"}, {"next.txt", nullptr, "next"}},
         {"their encrypted copies were kept", PathOf("stranger.txt.DorvaKess")},
         {"could not be processed"}},
        // Taking X.DorvaKess out never replaces a file X: it may be a newer
        // one. The file fails as an unreadable one does, and the message
        // says what to do.
        {"a plain file in the way",
         [this] {
             Encrypt("report.doc", "the old report");
             Write("report.doc", "the newer report");
             Encrypt("after.txt", "after");
             Main->SafeList.Add(PathOf("report.doc"));
             Main->SafeList.Add(PathOf("after.txt"));
             return THandle();
         },
         {"report.doc.DorvaKess", "after.txt.DorvaKess"},
         {"report.doc", "after.txt"},
         {{"report.doc", "the newer report", "the old report"}, {"after.txt", nullptr, "after"}},
         {"\"" + PathOf("report.doc") + "\" exists already. Move or rename it first", After},
         {}},
        // Another program holds the file open for reading without letting it
        // be deleted: it can be encrypted, not deleted; it is listed.
        {"a plain copy that cannot be deleted",
         [this] {
             Write("held.txt", "held open");
             Write("free.txt", "free");
             THandle Held(CreateFileW(FsPath(PathOf("held.txt")).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
             EXPECT_TRUE(Held) << "held.txt cannot be held open";
             return Held;
         },
         {"held.txt", "free.txt"},
         {"held.txt", "free.txt"},
         {{"held.txt", "held open", "held open"}, {"free.txt", nullptr, "free"}},
         {"could not be deleted", PathOf("held.txt")},
         {"free.txt"}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        Main->SafeList.Clear();
        Reports.clear();
        {
            const THandle Held = Case.Arrange();
            Main->refreshview();  // the list as the window shows it
            std::vector<std::string> Paths;
            for (const std::string& Name : Case.Named) Paths.push_back(PathOf(Name));
            Run(Paths);
        }
        LoginPassword = "pw";

        std::vector<std::string> Listed;
        for (const std::string& Name : Case.Listed) Listed.push_back(PathOf(Name));
        EXPECT_EQ(Safe(), Listed);
        EXPECT_EQ(Rows(), Safe());
        for (const TAfter& File : Case.Files) {
            SCOPED_TRACE(File.Name);
            EXPECT_EQ(Exists(File.Name), File.Plain != nullptr);
            if (File.Plain) {
                EXPECT_EQ(Read(File.Name), File.Plain);
            }
            EXPECT_EQ(Exists(File.Name + ".DorvaKess"), File.Encrypted != nullptr);
            if (File.Encrypted) {
                EXPECT_EQ(Decrypted(File.Name), File.Encrypted);
            }
        }
        ASSERT_EQ(Reports.size(), 1u);
        for (const std::string& Part : Case.Said) EXPECT_NE(Reports[0].find(Part), std::string::npos) << Reports[0];
        for (const std::string& Part : Case.NotSaid) EXPECT_EQ(Reports[0].find(Part), std::string::npos) << Reports[0];
        EXPECT_EQ(Leftovers(), 0u);
    }
}

// An empty entry names no file: it is skipped, and never reported alone.
TEST_F(BatchTest, EmptyEntriesAreSkipped)
{
    Write("real.txt", "real");
    Run({"", PathOf("real.txt"), ""});
    EXPECT_EQ(Safe(), std::vector<std::string>{PathOf("real.txt")});
    EXPECT_EQ(Burner->Files, std::vector<std::string>{PathOf("real.txt")});
    EXPECT_EQ(Reports, std::vector<std::string>{});
    Run({"", ""});
    EXPECT_EQ(Burner->Shown, 1) << "only empty entries start no batch";
}

// A file that another program holds open without sharing, as the input or
// as the encrypted copy to be replaced: nothing is lost, no temporary file
// stays, and the message says so in words a person understands.
TEST_F(BatchTest, FileInUseByAnotherProgramIsSaidSo)
{
    const struct {
        const char* What;
        const char* Held;   // the file held open
        const char* Named;  // the file named in the batch
    } Cases[] = {
        {"the input", "in.txt", "in.txt"},
        {"the encrypted copy", "out.txt.DorvaKess", "out.txt"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        Reports.clear();
        Write("in.txt", "input");
        Write("out.txt", "newer text");
        Encrypt("out.txt.old", "older text");
        std::filesystem::rename(FsPath(PathOf("out.txt.old.DorvaKess")), FsPath(PathOf("out.txt.DorvaKess")));
        const std::string Before = Read(Case.Held);
        const HANDLE Held =
            CreateFileW(FsPath(PathOf(Case.Held)).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(Held, INVALID_HANDLE_VALUE);
        Run({PathOf(Case.Named)});
        CloseHandle(Held);

        EXPECT_EQ(Read(Case.Held), Before);
        EXPECT_EQ(Read(Case.Named), Case.Named == std::string("in.txt") ? "input" : "newer text");
        EXPECT_EQ(Leftovers(), 0u);
        ASSERT_EQ(Reports.size(), 1u);
        EXPECT_NE(Reports[0].find("It is in use by another program"), std::string::npos) << Reports[0];
        RecordProperty(Case.Held, Reports[0]);
    }
}

// Two requests that come while a batch runs (as hand-overs do, inside the
// progress window's modal loop) wait, run afterwards in the order they came,
// each as its own batch in the window that stays open, and each returns only
// when its own batch has ended.
TEST_F(BatchTest, RequestsDuringABatchRunAfterItInOrder)
{
    Write("first", std::string(16 << 20, 'f'));
    for (const char* Name : {"a1", "a2", "b1"}) Write(Name, Name);
    std::vector<std::string> Returned;
    bool Sent = false;
    AtTurn([&](const std::string& Path) {
        if (Path != PathOf("first") || Sent) return;
        Sent = true;
        Application().Queue([&] {
            Main->WorkList.Clear();
            Main->WorkList.Add(PathOf("a1"));
            Main->WorkList.Add(PathOf("a2"));
            Main->Convert();
            Returned.push_back("a:" + std::to_string(Safe().size()));
        });
        Application().Queue([&] {
            Main->WorkList.Clear();
            Main->WorkList.Add(PathOf("b1"));
            Main->Convert();
            Returned.push_back("b:" + std::to_string(Safe().size()));
        });
    });
    Run({PathOf("first")});
    ASSERT_TRUE(PumpUntil([&] { return Returned.size() == 2; }, 60000));

    EXPECT_EQ(Safe(), (std::vector<std::string>{PathOf("first"), PathOf("a1"), PathOf("a2"), PathOf("b1")}));
    EXPECT_EQ(Burner->Shown, 1) << "the progress window opens once";
    // The later request waits inside the earlier one's wait, so it answers
    // first; neither answers before its own files are in.
    EXPECT_EQ(Returned, (std::vector<std::string>{"b:4", "a:4"}));
    EXPECT_EQ(Burner->Files, (std::vector<std::string>{PathOf("first"), PathOf("a1"), PathOf("a2"), PathOf("b1")}));
}

// The line under the bar at a file's turn: which file of how many, and the
// bytes before it of the whole, as one look at each file found them when
// the batch began (a missing file counts 0 and still fails in its turn).
// A batch of one small file has no line. The time left may follow, from
// two seconds on.
TEST_F(BatchTest, TheLineSaysHowFarTheBatchHasCome)
{
    const struct {
        const char* What;
        std::vector<std::pair<const char*, int64_t>> Files;  // name and size; -1: missing
        const char* At;                                      // the file whose turn it is
        const char* Line;                                    // what the line begins with then
        bool Fails;
    } Cases[] = {
        {"three files",
         {{"f1", 3 << 20}, {"f2", 1 << 20}, {"f3", 2 << 20}},
         "f2",
         "File 2 of 3 · 3.0 MB of 6.0 MB",
         false},
        {"the last of three",
         {{"f1", 3 << 20}, {"f2", 1 << 20}, {"f3", 2 << 20}},
         "f3",
         "File 3 of 3 · 4.0 MB of 6.0 MB",
         false},
        {"a missing file",
         {{"f1", 3 << 20}, {"gone", -1}, {"f3", 2 << 20}},
         "gone",
         "File 2 of 3 · 3.0 MB of 5.0 MB",
         true},
        {"one large file", {{"large", int64_t(LargeFileBytes) + 1}}, "large", "File 1 of 1 · 0 bytes of 100 MB", false},
        {"one small file", {{"small", 5 << 20}}, "small", "", false},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        Reports.clear();
        std::vector<std::string> Paths;
        for (const auto& [Name, Size] : Case.Files) {
            Paths.push_back(PathOf(Name));
            DeleteFileAt(PathOf(std::string(Name) + ".DorvaKess"));
            if (Size < 0) continue;
            Write(Name, "");
            std::filesystem::resize_file(FsPath(PathOf(Name)), uintmax_t(Size));
        }
        const auto Shows = [&](const std::string& Line) {
            return *Case.Line ? Line.starts_with(Case.Line) : Line.empty();
        };
        std::string Seen = "(never shown)";
        AtTurn([&](const std::string& Path) {
            if (Path != PathOf(Case.At)) return;
            // The worker waits at this turn; the window follows within
            // its refresh interval.
            PumpUntil([&] { return Shows(Burner->Label3.Caption()); }, 10000);
            Seen = Burner->Label3.Caption();
        });
        Run(Paths);
        EXPECT_TRUE(Shows(Seen)) << Seen;
        const std::string Rest = Seen.substr(std::min(Seen.size(), std::strlen(Case.Line)));
        EXPECT_TRUE(Rest.empty() || Rest.starts_with(" · about ")) << Seen;
        EXPECT_EQ(Reports.size(), Case.Fails ? 1u : 0u);
    }
}

// The main window's taskbar button shows the batch's progress as Windows'
// own copy does: normal while it runs, its bytes rising towards the whole,
// red while the report of a failing file is shown, and no progress once
// the batch is over or cancelled.
TEST_F(BatchTest, TheTaskbarButtonFollowsTheBatch)
{
    const struct {
        const char* What;
        bool MissingSecond;  // the second file fails: it is not there
        bool CancelSecond;  // Cancel at the second file's turn
    } Cases[] = {
        {"all goes well", false, false},
        {"a failing second file", true, false},
        {"Cancel", false, true},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        Main->SafeList.Clear();
        Reports.clear();
        auto& Calls = Burner->Taskbar.Calls;
        Calls.clear();
        Write("t1", std::string(2 << 20, '1'));
        if (!Case.MissingSecond) Write("t2", std::string(24 << 20, '2'));
        Write("t3", std::string(1 << 20, '3'));
        const std::string Total = std::to_string(Case.MissingSecond ? 3 << 20 : 27 << 20);
        std::string AtReport;
        Main->OnBatchReport = [&](const std::string& Text) {
            Reports.push_back(Text);
            AtReport = Calls.empty() ? "" : Calls.back();
        };
        // At the second file's turn (the worker waits for it) the button
        // comes to the bytes of the first, within the window's refresh.
        const std::string AtSecond = std::to_string(2 << 20) + "/" + Total;
        std::string SeenAtSecond = "(never shown)";
        AtTurn([&](const std::string& Path) {
            if (Path != PathOf("t2")) return;
            PumpUntil([&] { return !Calls.empty() && Calls.back() == AtSecond; }, 10000);
            SeenAtSecond = Calls.empty() ? "" : Calls.back();
            if (Case.CancelSecond) CancelNow([this] { ClickCancel(); });
        });
        Run({PathOf("t1"), PathOf("t2"), PathOf("t3")});
        EXPECT_EQ(SeenAtSecond, AtSecond);

        ASSERT_GE(Calls.size(), 3u) << ::testing::PrintToString(Calls);
        EXPECT_EQ(Calls.front(), "normal");
        EXPECT_EQ(Calls.back(), "none") << "the button shows no progress at the end";
        int64_t Last = -1;
        for (size_t i = 1; i + 1 < Calls.size(); ++i) {
            if (Calls[i] == "error") {
                EXPECT_TRUE(Case.MissingSecond) << "red without a failing file";
                EXPECT_EQ(i + 2, Calls.size()) << "red until the end";
                continue;
            }
            const size_t Slash = Calls[i].find('/');
            ASSERT_NE(Slash, std::string::npos) << Calls[i];
            EXPECT_EQ(Calls[i].substr(Slash + 1), Total) << "the batch's bytes";
            const int64_t Done = std::stoll(Calls[i].substr(0, Slash));
            EXPECT_GE(Done, Last) << "rising";
            Last = Done;
        }
        if (Case.MissingSecond) {
            ASSERT_EQ(Reports.size(), 1u);
            EXPECT_EQ(AtReport, "error") << "red while the report is shown";
            EXPECT_EQ(Calls[Calls.size() - 2], "error");
        }
        for (const char* Name : {"t1", "t2", "t3"}) {
            std::filesystem::remove_all(FsPath(PathOf(Name)));
            DeleteFileAt(PathOf(std::string(Name) + ".DorvaKess"));
        }
    }
}

// The worker never waits for the window: while this thread handles no
// message at all, every file is put in. What it handed over then arrives in
// order: the safe lists the files as they were named, and the window ends
// with the last file at 100.
TEST_F(BatchTest, TheBatchGoesOnWhileTheWindowIsBusy)
{
    std::vector<std::string> Paths;
    for (int i = 0; i < 6; ++i) {
        const std::string Name = "busy" + std::to_string(i);
        Write(Name, std::string(size_t(i) * 1000, 'b'));
        Paths.push_back(PathOf(Name));
    }
    const uint64_t Id = Main->Batches.Request(Paths);
    const auto AllIn = [&] {
        for (const auto& P : Paths)
            if (PathExists(P) || !PathExists(P + EncryptedExtension)) return false;
        return true;
    };
    for (int i = 0; i < 60000 && !AllIn(); ++i) Sleep(1);  // no message handled
    EXPECT_TRUE(AllIn()) << "the batch waited for the window";

    EXPECT_EQ(Main->Batches.WaitFor(Id), TBatches::TOutcome::Ended);
    EXPECT_EQ(Safe(), Paths);
    EXPECT_EQ(Rows(), Safe());
    ASSERT_FALSE(Burner->Files.empty());
    EXPECT_EQ(Burner->Files.back(), Paths.back());
    ASSERT_FALSE(Burner->Percents.empty());
    EXPECT_EQ(Burner->Percents.back(), 100);
    EXPECT_EQ(SavedList(), ListText(Paths));
}

TEST_F(BatchTest, ProgressOfAFileAbove2GiBRisesSteadilyTo100)
{
    const int64_t Size = (int64_t(2) << 30) + 4101;
    Write("big", "");
    std::filesystem::resize_file(FsPath(PathOf("big")), uintmax_t(Size));
    Run({PathOf("big")});
    EXPECT_EQ(Safe(), std::vector<std::string>{PathOf("big")});
    EXPECT_EQ(std::filesystem::file_size(FsPath(PathOf("big.DorvaKess"))), uintmax_t(Size / 16 + 1) * 16);
    std::filesystem::remove(FsPath(PathOf("big.DorvaKess")));

    const auto& P = Burner->Percents;
    ASSERT_FALSE(P.empty());
    EXPECT_EQ(P.back(), 100);
    for (size_t i = 1; i < P.size(); ++i) ASSERT_LE(P[i - 1], P[i]) << "at " << i;
    EXPECT_GE(P.size(), 50u) << "the bar moves along, not in a jump";
}

// Closing the main window while a batch runs asks for Cancel, waits for the
// file in hand, and saves the safe list with every change of the batch.
TEST_F(BatchTest, ClosingWaitsForTheFileInHandAndSavesIt)
{
    for (const char* Name : {"f1", "f2", "f3"}) Write(Name, std::string(24 << 20, Name[1]));
    bool CanClose = false;
    SeeWorker([&](TFileOp Op, const std::string& Path) {
        if (Path != PathOf("f1")) return;
        // Closing waits for the worker: it is queued, and the file's end
        // waits until it has begun.
        if (Op == TFileOp::Open) Application().Queue([&] { Main->FormClose(CanClose = true); });
        if (Op == TFileOp::Delete) WaitForCancelOnWorker();
    });
    Run({PathOf("f1"), PathOf("f2"), PathOf("f3")});
    EXPECT_TRUE(CanClose);
    EXPECT_EQ(Safe(), std::vector<std::string>{PathOf("f1")});
    EXPECT_EQ(SavedList(), ListText({PathOf("f1")})) << "saved after the worker's last change";
    EXPECT_TRUE(Exists("f2"));
    EXPECT_TRUE(Exists("f3"));
    RegDeleteTreeW(HKEY_CURRENT_USER, WideText(SettingsKey).c_str());
}

}  // namespace
}  // namespace dk::test
