// Folders named for a batch: the files under a folder go into the safe (or,
// from a folder of encrypted copies only, come out) once the user agrees
// to the count and size asked; Cancel there, and a folder refused, change
// nothing.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "BatchFixture.h"
#include "app/folders.h"
#include "classlib/Encoding.h"

namespace dk::test {
namespace {

namespace fs = std::filesystem;

TEST(FolderTexts, TheQuestionNamesTheFoldersTheCountAndTheSize)
{
    const auto Totals = [](std::vector<std::string> Folders, uint64_t Files, uint64_t Bytes) {
        return TFolderTotals{std::move(Folders), Files, Bytes};
    };
    const struct {
        TFolderTotals PutIn, TakenOut;
        const char* Text;
    } Cases[] = {
        {Totals({"C:\\Users\\ann\\Documents"}, 1234, 3650722202),
         {},
         "Put 1,234 files (3.4 GB) in 'Documents' into the safe?"},
        {Totals({"C:\\Users\\ann\\Documents\\"}, 1, 5), {}, "Put 1 file (5 bytes) in 'Documents' into the safe?"},
        {Totals({"C:\\a\\One", "D:\\Two"}, 2, 2048), {}, "Put 2 files (2.0 KB) in 'One' and 'Two' into the safe?"},
        {Totals({"C:\\a", "C:\\b", "C:\\c"}, 3, 3), {}, "Put 3 files (3 bytes) in 3 folders into the safe?"},
        {{}, Totals({"C:\\Old"}, 12, 5242880), "Take 12 files (5.0 MB) in 'Old' out of the safe?"},
        {Totals({"C:\\New"}, 2, 2), Totals({"C:\\Old"}, 1, 16),
         "Put 2 files (2 bytes) in 'New' into the safe?\nTake 1 file (16 bytes) in 'Old' out of the safe?"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        TFolderRequest Request;
        Request.PutIn = Case.PutIn;
        Request.TakenOut = Case.TakenOut;
        EXPECT_EQ(ConfirmText(Request), Case.Text);
    }
}

// The places no folder may be, hold or lie in: here, folders of a test's
// own stand for Windows, the program and the safe list's folder.
TEST(FolderRefusals, DrivesAndThePlacesOfWindowsTheProgramAndTheSafeList)
{
    TTempFolder Temp{"refusals"};
    for (const char* Name : {"win\\sub", "prog\\sub", "root\\sub", "other\\sub", "long name folder"})
        fs::create_directories(FsPath(Temp.PathOf(Name)));
    const TProtectedPlaces Places{Temp.PathOf("win"), Temp.PathOf("prog\\"), Temp.PathOf("root")};
    enum TWhy { Taken, Drive, Windows, Program, Root };
    const std::string Upper = Utf8Text(CharUpperW(WideText(Temp.PathOf("PROG")).data()));
    const struct {
        std::string Folder;
        TWhy Why;
    } Cases[] = {
        {"C:\\", Drive},
        {"Z:\\", Drive},
        {Temp.PathOf("win"), Windows},
        {Temp.PathOf("win\\sub\\"), Windows},
        {Temp.PathOf("prog"), Program},
        {Upper, Program},
        {Temp.PathOf("prog\\sub"), Program},
        {Temp.PathOf("prog\\sub\\..\\.."), Program},  // holds it
        {Temp.PathOf("root"), Root},
        {Temp.PathOf("root\\sub"), Root},
        {Temp.PathOf("other"), Taken},
        {Temp.PathOf("other\\sub"), Taken},
        {Temp.PathOf("progress"), Taken},  // a name that begins like one is another folder
        {Temp.PathOf("long name folder"), Taken},
    };
    const char* const Words[] = {"", "a whole drive", "the Windows folder", "the folder of Dorva Kess itself",
                                 "the folder of the safe's list"};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Folder);
        const std::string Refusal = FolderRefusal(Case.Folder, Places);
        if (Case.Why == Taken) {
            EXPECT_EQ(Refusal, "");
            continue;
        }
        EXPECT_NE(Refusal.find(Words[Case.Why]), std::string::npos) << Refusal;
        EXPECT_NE(Refusal.find("\"" + Case.Folder + "\""), std::string::npos) << Refusal;
        EXPECT_NE(Refusal.find("Nothing was changed."), std::string::npos) << Refusal;
    }
}

TEST(FolderRefusals, ThisSystemsWindowsAndProgramFolders)
{
    wchar_t Windows[MAX_PATH] = {};
    GetWindowsDirectoryW(Windows, MAX_PATH);
    const TProtectedPlaces Places = ProtectedPlaces();
    const std::string Program = ExecutableFolder();
    const std::string Short = ShortPathName(Program);
    for (const std::string& Folder : {Utf8Text(Windows), Utf8Text(Windows) + "\\system32", Program, Short}) {
        SCOPED_TRACE(Folder);
        EXPECT_NE(FolderRefusal(Folder, Places), "");
    }
}

class Folders : public BatchTest {
protected:
    // A folder "docs" with files in subfolders, an encrypted copy among
    // them and an empty subfolder; what the walk finds, in order.
    std::vector<std::string> MakeDocs()
    {
        for (const char* Name : {"docs\\b\\c", "docs\\empty"}) fs::create_directories(FsPath(PathOf(Name)));
        Write("docs\\z.txt", std::string(1000, 'z'));
        Write("docs\\a.txt", "a");
        Write("docs\\b\\x.txt", std::string(23, 'x'));
        Write("docs\\b\\c\\y", "");
        Encrypt("docs\\old.txt", "old");
        // What a killed run left of x.txt's encrypted copy: not a file of the folder's own.
        Write("docs\\b\\x.txt.DorvaKess.unfinished", "partial");
        return {PathOf("docs\\a.txt"), PathOf("docs\\b\\c\\y"), PathOf("docs\\b\\x.txt"), PathOf("docs\\z.txt")};
    }
    // What is in the folder now, by name.
    std::vector<std::string> Contents(const std::string& Folder) const
    {
        std::vector<std::string> Names;
        for (const auto& Entry : fs::recursive_directory_iterator(FsPath(PathOf(Folder))))
            if (Entry.is_regular_file()) Names.push_back(Utf8Text(Entry.path().wstring()));
        std::sort(Names.begin(), Names.end());
        return Names;
    }

    std::vector<std::string> Questions;
};

// Each way a folder reaches the batches, with the question answered both
// ways: OK puts every file in, depth first in name order, leaving the
// encrypted copy alone and listing no folder; Cancel changes nothing.
TEST_F(Folders, AFolderGoesInFileByFileOnceTheUserAgrees)
{
    enum TWay { Named, HandedOver, CommandLine };
    const struct {
        TWay Way;
        bool Agreed;
    } Cases[] = {{Named, true},       {Named, false},      {HandedOver, true},
                 {HandedOver, false}, {CommandLine, true}, {CommandLine, false}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(testing::Message() << "way " << Case.Way << (Case.Agreed ? ", OK" : ", Cancel"));
        TearDown();
        fs::remove_all(FsPath(PathOf("docs")));
        SetUp();
        const std::vector<std::string> Files = MakeDocs();
        const std::vector<std::string> Before = Contents("docs");
        Questions.clear();
        Main->OnConfirm = [&](const std::string& Question) {
            Questions.push_back(Question);
            return Case.Agreed;
        };
        const std::string Folder = PathOf("docs");
        switch (Case.Way) {
        case Named:
            Run({Folder});
            break;
        case HandedOver: {
            const THandOver HandOver = MakeHandOver({Folder});
            COPYDATASTRUCT Data{HandOver.Mark, DWORD(HandOver.Bytes.size()), const_cast<char*>(HandOver.Bytes.data())};
            EXPECT_EQ(Main->WMCopyData(Data), 1);
            break;
        }
        case CommandLine: {
            // A window just past the login, with the folder on its command
            // line (the window going away wipes the session's password).
            Main.reset();
            LoginPassword = "pw";
            Main = std::make_unique<Tmain>();
            Main->OnConfirm = [&](const std::string& Question) {
                Questions.push_back(Question);
                return Case.Agreed;
            };
            Main->OnBatchReport = [this](const std::string& Text) { Reports.push_back(Text); };
            Main->OpenBatches(std::make_unique<TRecordingBurner>(Main.get()), {Folder});
            break;
        }
        }
        ASSERT_TRUE(PumpUntil([this] { return !Main->Busy() && Main->Waiting() == 0; }, 120000));
        EXPECT_EQ(Questions, std::vector<std::string>{"Put 4 files (1.0 KB) in 'docs' into the safe?"});
        EXPECT_EQ(Reports, std::vector<std::string>{});
        if (!Case.Agreed) {
            EXPECT_EQ(Safe(), std::vector<std::string>{});
            EXPECT_EQ(Contents("docs"), Before);
            continue;
        }
        EXPECT_EQ(Safe(), Files);
        EXPECT_EQ(Rows(), Files);
        for (const std::string& File : Files) {
            EXPECT_FALSE(fs::exists(FsPath(File))) << File;
            EXPECT_TRUE(fs::exists(FsPath(File + ".DorvaKess"))) << File;
        }
        EXPECT_EQ(Decrypted("docs\\old.txt"), "old");  // left alone
        EXPECT_TRUE(fs::is_directory(FsPath(PathOf("docs\\empty"))));
    }
}

// A folder that holds only encrypted copies takes every one of them out.
TEST_F(Folders, AFolderOfEncryptedCopiesComesOut)
{
    for (bool Agreed : {false, true}) {
        SCOPED_TRACE(Agreed ? "OK" : "Cancel");
        Main->SafeList.Clear();
        fs::create_directories(FsPath(PathOf("safe\\sub")));
        Encrypt("safe\\one.txt", "1");
        Encrypt("safe\\sub\\two.txt", "22");
        Main->SafeList.Add(PathOf("safe\\one.txt"));
        Main->SafeList.Add(PathOf("safe\\sub\\two.txt"));
        Questions.clear();
        Main->OnConfirm = [&](const std::string& Question) {
            Questions.push_back(Question);
            return Agreed;
        };
        Run({PathOf("safe")});
        EXPECT_EQ(Questions, std::vector<std::string>{"Take 2 files (32 bytes) in 'safe' out of the safe?"});
        if (!Agreed) {
            EXPECT_EQ(Safe().size(), 2u);
            EXPECT_FALSE(Exists("safe\\one.txt"));
            continue;
        }
        EXPECT_EQ(Safe(), std::vector<std::string>{});
        EXPECT_EQ(Read("safe\\one.txt"), "1");
        EXPECT_EQ(Read("safe\\sub\\two.txt"), "22");
        EXPECT_FALSE(Exists("safe\\one.txt.DorvaKess"));
    }
}

// A refused folder, one that holds no file, and a folder beside files that
// is refused: a message, no question, and nothing changed, the files
// beside it included.
TEST_F(Folders, ARefusedOrEmptyFolderChangesNothing)
{
    Write("beside.txt", "b");
    fs::create_directories(FsPath(PathOf("empty\\sub")));
    Main->OnConfirm = [&](const std::string& Question) {
        Questions.push_back(Question);
        return true;
    };
    const struct {
        std::vector<std::string> Paths;
        const char* Said;
    } Cases[] = {
        {{"C:\\"}, "is a whole drive"},
        {{PathOf("beside.txt"), Home.Path()}, "the folder of the safe's list"},
        {{PathOf("empty")}, "There is no file in"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Said);
        Reports.clear();
        Run(Case.Paths);
        ASSERT_EQ(Reports.size(), 1u);
        EXPECT_NE(Reports[0].find(Case.Said), std::string::npos) << Reports[0];
        EXPECT_EQ(Questions, std::vector<std::string>{});
        EXPECT_EQ(Safe(), std::vector<std::string>{});
        EXPECT_EQ(Burner->Shown, 0);
        EXPECT_EQ(Read("beside.txt"), "b");
    }
}

// 5,000 files in 200 subfolders are one batch, in the walk's order, and
// Cancel stops it after the file in hand: every file is either in the safe
// and listed, or as it was; none is lost or half done.
TEST_F(Folders, AThousandsOfFilesFolderIsOneBatchThatCancelStops)
{
    std::vector<std::string> Files;
    for (int Folder = 0; Folder < 200; ++Folder) {
        char Name[32];
        std::snprintf(Name, sizeof Name, "many\\f%03d\\", Folder);
        fs::create_directories(FsPath(PathOf(Name)));
        for (int File = 0; File < 25; ++File) {
            const std::string Path = PathOf(Name + std::to_string(100 + File) + ".txt");
            WriteBytes(Path, Path);
            Files.push_back(Path);
        }
    }
    Main->OnConfirm = [&](const std::string& Question) {
        Questions.push_back(Question);
        return true;
    };
    AtTurn([&](const std::string& Path) {
        if (Path == Files[10]) Main->Batches.Cancel();  // as the progress window's Cancel does
    });
    Run({PathOf("many")});
    ASSERT_EQ(Questions.size(), 1u);
    EXPECT_EQ(Questions[0].substr(0, 15), "Put 5,000 files");
    EXPECT_EQ(Burner->Shown, 1);
    const std::vector<std::string> Listed = Safe();
    ASSERT_GE(Listed.size(), 11u);
    ASSERT_LT(Listed.size(), Files.size()) << "Cancel did not stop the batch";
    EXPECT_EQ(Listed, std::vector<std::string>(Files.begin(), Files.begin() + ptrdiff_t(Listed.size())));
    for (size_t i = 0; i < Files.size(); ++i) {
        const bool In = i < Listed.size();
        EXPECT_EQ(fs::exists(FsPath(Files[i])), !In) << Files[i];
        EXPECT_EQ(fs::exists(FsPath(Files[i] + ".DorvaKess")), In) << Files[i];
    }
    EXPECT_EQ(Reports, std::vector<std::string>{});
}

}  // namespace
}  // namespace dk::test
