// The context-menu handler used as Explorer uses it: the class identifier
// from the handler key, the object from COM through the registration, a
// selection from the shell (or a data object of our own for the limits),
// the menu, and the entry invoked; the stand-in program records its start.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>
#include <memory>
#include <optional>

#include "FakeDataObject.h"
#include "ShellTestSupport.h"
#include "classlib/ComServer.h"
#include "shellext/ContextM.h"

namespace dk::test {
namespace {

const char ExecuteError[] = "Error executing Dorva Kess encryptor.";
const char DirectoryError[] = "Error setting current directory";

// The data object the shell itself makes for files of one folder.
TComPtr<IDataObject> ShellDataObject(const std::vector<std::string>& Files)
{
    TComPtr<IDataObject> Data;
    std::vector<PIDLIST_ABSOLUTE> Items;
    for (const auto& File : Files) {
        PIDLIST_ABSOLUTE Item = nullptr;
        if (FAILED(SHParseDisplayName(WideText(File).c_str(), nullptr, &Item, 0, nullptr))) break;
        Items.push_back(Item);
    }
    TComPtr<IShellFolder> Folder;
    if (Items.size() == Files.size() && !Items.empty() &&
        SUCCEEDED(SHBindToParent(Items[0], IID_IShellFolder, Folder.PutVoid(), nullptr))) {
        std::vector<PCUITEMID_CHILD> Children;
        for (auto Item : Items) Children.push_back(ILFindLastID(Item));
        Folder->GetUIObjectOf(nullptr, static_cast<UINT>(Children.size()), Children.data(), IID_IDataObject, nullptr,
                              Data.PutVoid());
    }
    for (auto Item : Items) CoTaskMemFree(Item);
    return Data;
}

// The names of a data object's drop list, in its order.
std::vector<std::string> DropNames(IDataObject* Data)
{
    FORMATETC Format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    TStgMedium Medium;
    std::vector<std::string> Names;
    if (FAILED(Data->GetData(&Format, &Medium))) return Names;
    const auto Drop = static_cast<HDROP>(Medium.hGlobal);
    const UINT Count = DragQueryFileW(Drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT I = 0; I < Count; ++I) {
        wchar_t Name[MAX_PATH * 2] = {};
        DragQueryFileW(Drop, I, Name, MAX_PATH * 2);
        Names.push_back(Utf8Text(Name));
    }
    return Names;
}

std::string ExpectedCommandLine(const std::string& Program, const std::vector<std::string>& Names)
{
    std::string Line = Program;
    for (const auto& Name : Names) Line += " \"" + Name + "\"";
    return Line;
}

std::string WithoutTrailingSeparator(std::string Folder)
{
    if (Folder.size() > 3 && Folder.back() == '\\') Folder.pop_back();
    return Folder;
}

// The handler as Explorer gets it: its class identifier from the handler
// key, the object from COM by way of the class registration.
struct THandler {
    TComPtr<IShellExtInit> Init;
    TComPtr<IContextMenu> Menu;
};

THandler CreateHandler()
{
    THandler Handler;
    const auto Text = ReadValue(HKEY_CLASSES_ROOT, HandlerKey, "");
    CLSID ClassID;
    if (!Text || FAILED(CLSIDFromString(WideText(*Text).c_str(), &ClassID))) return Handler;
    if (SUCCEEDED(CoCreateInstance(ClassID, nullptr, CLSCTX_INPROC_SERVER, IID_IShellExtInit, Handler.Init.PutVoid())))
        Handler.Init->QueryInterface(IID_IContextMenu, Handler.Menu.PutVoid());
    return Handler;
}

class ContextMenuHandler : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        Scratch = std::make_unique<TScratchFolder>("dk-handler");
        ProgramFolder = Scratch->MakeFolder("prog");
        SpacedProgramFolder = Scratch->MakeFolder("prog dir");
        // A program folder outside the system code page, and the folder its
        // 8-bit look-alike would name, with a program of its own.
        GreekProgramFolder = Scratch->MakeFolder("Ωprog");
        LookAlikeProgramFolder = Scratch->MakeFolder("Oprog");
        for (const auto& Folder : ProgramFolders()) CopyFileTo(StandinPath(), Folder + ProgramName);
        // The host sits in a folder of its own, on another drive than the
        // scratch folder where Wine is concerned (Z: against C:).
        HostFolder = StandinPath().substr(0, StandinPath().find_last_of('\\') + 1);
        OriginalFolder = CurrentDirectory();
        PlainFolder = Scratch->MakeFolder("plain");
        Baseline = {Scratch->MakeFile("plain\\first.txt")};
        SettingsExisted = KeyExists(HKEY_CURRENT_USER, SettingsKey);
        SavedRoot = ReadValue(HKEY_CURRENT_USER, SettingsKey, RootValue);
        Registered = test::Run("regsvr32 /s \"" + DllPath() + "\"") == 0;
        Owner = CreateWindowExW(0, L"STATIC", L"dk handler test", WS_OVERLAPPED, 0, 0, 200, 100, nullptr, nullptr,
                                nullptr, nullptr);
    }
    static void TearDownTestSuite()
    {
        DestroyWindow(Owner);
        test::Run("regsvr32 /u /s \"" + DllPath() + "\"");
        SetProgramRoot(SavedRoot);
        if (!SettingsExisted) RegDeleteKeyW(HKEY_CURRENT_USER, WideText(SettingsKey).c_str());
        SetCurrentDirectoryTo(OriginalFolder);
        Scratch.reset();
        CoUninitialize();
    }
    void SetUp() override
    {
        ASSERT_TRUE(Registered);
        ASSERT_TRUE(SetCurrentDirectoryTo(HostFolder));
        SetProgramRoot(ProgramFolder);
        for (const auto& Folder : ProgramFolders()) RemoveFile(Folder + "record.txt");
    }

    static std::vector<std::string> ProgramFolders()
    {
        return {ProgramFolder, SpacedProgramFolder, GreekProgramFolder, LookAlikeProgramFolder};
    }

    // Chooses the entry. A box it shows is answered, so that a failing case
    // never waits on a box nobody sees: the boxes go to Boxes where the test
    // expects them, and are a failure where it does not.
    static HRESULT Invoke(IContextMenu* Menu, LPCSTR Verb = MAKEINTRESOURCEA(0), int Show = SW_SHOWNORMAL,
                          std::vector<TBoxWatcher::TBox>* Boxes = nullptr)
    {
        CMINVOKECOMMANDINFO Info = {};
        Info.cbSize = sizeof Info;
        Info.hwnd = Owner;
        Info.lpVerb = Verb;
        Info.nShow = Show;
        TBoxWatcher Watcher;
        const HRESULT Result = Menu->InvokeCommand(&Info);
        std::vector<TBoxWatcher::TBox> Shown = Watcher.Boxes();
        if (Boxes) *Boxes = std::move(Shown);
        else
            for (const auto& Box : Shown) ADD_FAILURE() << "a box nobody expected: " << Box.Text;
        return Result;
    }
    static bool Recorded(const std::string& Folder) { return Exists(Folder + "record.txt"); }
    static std::vector<std::string> LongNames(size_t Count, size_t Length)
    {
        std::vector<std::string> Names;
        for (size_t I = 0; I < Count; ++I) {
            std::string Name = PlainFolder + std::to_string(I) + "-";
            Name.resize(Length, 'x');
            Names.push_back(Name);
        }
        return Names;
    }

    static inline std::unique_ptr<TScratchFolder> Scratch;
    static inline std::string ProgramFolder, SpacedProgramFolder, GreekProgramFolder, LookAlikeProgramFolder;
    static inline std::string PlainFolder, HostFolder, OriginalFolder;
    static inline std::vector<std::string> Baseline;
    static inline bool SettingsExisted = false, Registered = false;
    static inline std::optional<std::string> SavedRoot;
    static inline HWND Owner = nullptr;
};

TEST(ProgramCommandPath, GoesBareShortOrQuoted)
{
    const struct {
        const wchar_t *Full, *Short, *Expected;
    } Cases[] = {
        {L"C:\\prog\\dkess.exe", L"", L"C:\\prog\\dkess.exe"},
        {L"C:\\my prog\\dkess.exe", L"C:\\MYPROG~1\\dkess.exe", L"C:\\MYPROG~1\\dkess.exe"},
        // No short form, or short names switched off on the volume.
        {L"C:\\my prog\\dkess.exe", L"", L"\"C:\\my prog\\dkess.exe\""},
        {L"C:\\my prog\\dkess.exe", L"C:\\my prog\\dkess.exe", L"\"C:\\my prog\\dkess.exe\""},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(Utf8Text(ProgramCommandPath(Case.Full, Case.Short)), Utf8Text(Case.Expected))
            << Utf8Text(Case.Full) << " / " << Utf8Text(Case.Short);
}

TEST_F(ContextMenuHandler, MenuEntryFollowsTheMenuFlags)
{
    const struct {
        UINT Flags, First, Last;
        bool Added;
    } Cases[] = {
        {CMF_NORMAL, 100, 200, true},
        {CMF_EXPLORE, 100, 200, true},
        {CMF_EXPLORE | CMF_DEFAULTONLY, 100, 200, true},
        {CMF_EXPLORE | CMF_DEFAULTONLY | CMF_VERBSONLY | CMF_NOVERBS, 100, 200, true},
        {CMF_EXTENDEDVERBS, 100, 200, true},  // bits above the lowest four do not matter
        {CMF_DEFAULTONLY, 100, 200, false},
        {CMF_VERBSONLY, 100, 200, false},
        {CMF_NOVERBS, 100, 200, false},
        {CMF_DEFAULTONLY | CMF_NOVERBS | CMF_EXTENDEDVERBS, 100, 200, false},
        {CMF_NORMAL, 100, 100, true},   // exactly one identifier left
        {CMF_NORMAL, 101, 100, false},  // none left
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(::testing::Message()
                     << "flags " << Case.Flags << ", identifiers " << Case.First << ".." << Case.Last);
        THandler Handler = CreateHandler();
        ASSERT_TRUE(Handler.Menu);
        TComPtr<IDataObject> Data = ShellDataObject(Baseline);
        ASSERT_TRUE(Data);
        ASSERT_EQ(Handler.Init->Initialize(nullptr, Data.Get(), nullptr), S_OK);

        HMENU Menu = CreatePopupMenu();
        AppendMenuW(Menu, MF_STRING, 1, L"one");
        AppendMenuW(Menu, MF_STRING, 2, L"two");
        const HRESULT Result = Handler.Menu->QueryContextMenu(Menu, 1, Case.First, Case.Last, Case.Flags);
        EXPECT_TRUE(SUCCEEDED(Result));
        EXPECT_EQ(HRESULT_CODE(Result), Case.Added ? 1 : 0);
        ASSERT_EQ(GetMenuItemCount(Menu), Case.Added ? 3 : 2);
        if (Case.Added) {
            wchar_t Text[64] = {};
            GetMenuStringW(Menu, 1, Text, 64, MF_BYPOSITION);
            EXPECT_STREQ(Text, L"Encrypt to Dorva Kess...");
            EXPECT_EQ(GetMenuItemID(Menu, 1), Case.First);
        }
        DestroyMenu(Menu);
    }
}

TEST_F(ContextMenuHandler, StartsTheProgramWithTheSelectionInTheFirstFilesFolder)
{
    const std::string Selected = Scratch->MakeFolder("sel dir");
    const std::vector<std::string> Files = {Scratch->MakeFile("sel dir\\b c.doc"), Scratch->MakeFile("sel dir\\a.txt")};
    for (const auto& Root : {ProgramFolder, SpacedProgramFolder, GreekProgramFolder}) {
        SCOPED_TRACE(Root);
        SetProgramRoot(Root);
        std::string Program = Root + ProgramName;
        if (Program.find(' ') != std::string::npos) {
            Program = ShortPath(Program);
            ASSERT_FALSE(Program.empty());
            ASSERT_EQ(Program.find(' '), std::string::npos);
        }

        THandler Handler = CreateHandler();
        ASSERT_TRUE(Handler.Menu);
        TComPtr<IDataObject> Data = ShellDataObject(Files);
        ASSERT_TRUE(Data);
        const std::vector<std::string> Names = DropNames(Data.Get());
        ASSERT_EQ(Names.size(), 2u);
        ASSERT_EQ(Handler.Init->Initialize(nullptr, Data.Get(), nullptr), S_OK);
        HMENU Menu = CreatePopupMenu();
        ASSERT_EQ(HRESULT_CODE(Handler.Menu->QueryContextMenu(Menu, 0, 1, 10, CMF_NORMAL)), 1);
        DestroyMenu(Menu);

        const std::string Before = CurrentDirectory();
        TBoxWatcher Boxes;
        EXPECT_EQ(Invoke(Handler.Menu.Get(), MAKEINTRESOURCEA(0), SW_SHOWMINNOACTIVE), S_OK);
        EXPECT_EQ(CurrentDirectory(), Before);
        const auto Record = WaitForRecord(Root);
        ASSERT_TRUE(Record) << "the program was not started";
        EXPECT_TRUE(SameText(Record->CommandLine, ExpectedCommandLine(Program, Names))) << Record->CommandLine;
        EXPECT_TRUE(SameText(WithoutTrailingSeparator(Record->Directory), WithoutTrailingSeparator(Selected)))
            << Record->Directory;
        EXPECT_EQ(Record->Show, SW_SHOWMINNOACTIVE);
        EXPECT_TRUE(Boxes.Boxes().empty());
    }
    EXPECT_FALSE(Recorded(LookAlikeProgramFolder));
}

TEST_F(ContextMenuHandler, WorkingFolderIsTheFolderOfTheFirstName)
{
    const std::vector<std::string> Names = {Scratch->MakeFile("other dir\\second.txt"), Baseline[0]};
    THandler Handler = CreateHandler();
    ASSERT_TRUE(Handler.Menu);
    TFakeDataObject Data(Names);
    ASSERT_EQ(Handler.Init->Initialize(nullptr, &Data, nullptr), S_OK);
    EXPECT_EQ(Invoke(Handler.Menu.Get()), S_OK);
    const auto Record = WaitForRecord(ProgramFolder);
    ASSERT_TRUE(Record);
    EXPECT_EQ(Record->CommandLine, ExpectedCommandLine(ProgramFolder + ProgramName, Names));
    EXPECT_TRUE(SameText(WithoutTrailingSeparator(Record->Directory), Scratch->Path() + "other dir"))
        << Record->Directory;
}

// Names outside the system code page reach the program exactly: each one
// beside the file its 8-bit look-alike would name, from the shell's own
// data object and from drop lists of our own. The program starts in the
// first file's folder while the host's current folder stays where it was.
TEST_F(ContextMenuHandler, NamesReachTheProgramExactly)
{
    const std::string Folder = Scratch->MakeFolder("names");
    const struct {
        const char* Name;       // below Folder
        const char* LookAlike;  // what the 8-bit form names instead, made too; or null
    } Cases[] = {
        {"Ωmega.txt", "Omega.txt"},
        {"ā.txt", "a.txt"},
        {"日本語.txt", nullptr},                   // "???.txt"
        {"😀.txt", nullptr},                        // a surrogate pair
        {"x＂y.txt", nullptr},                     // the 8-bit form closes the quotes
        {"a＼..＼b.txt", "b.txt"},                 // the 8-bit form climbs out of "a"
        {"Ωmega dir\\x.txt", "Omega dir\\x.txt"},  // the program's working folder too
        {"plain.txt", nullptr},
    };
    for (const auto& Case : Cases) {
        Scratch->MakeFile("names\\" + std::string(Case.Name));
        if (Case.LookAlike) Scratch->MakeFile("names\\" + std::string(Case.LookAlike));
    }
    const std::string Program = ProgramFolder + ProgramName;

    for (const auto& Case : Cases) {
        const std::string Path = Folder + Case.Name;
        const std::string PathFolder = Path.substr(0, Path.find_last_of('\\'));
        ASSERT_TRUE(Exists(Path)) << Path;
        std::string Ansi;
        const bool InCodePage = AnsiExact(Path, Ansi);

        const struct {
            const char* What;
            std::optional<TDropText> Own;  // nullopt: the shell's data object
        } Sources[] = {
            {"the shell's data object", std::nullopt},
            {"a wide drop list", TDropText::Wide},
            {"an 8-bit drop list", TDropText::Ansi},
        };
        for (const auto& Source : Sources) {
            if (Source.Own == TDropText::Ansi && !InCodePage) continue;  // no such name there
            SCOPED_TRACE(std::string(Case.Name) + " from " + Source.What);
            TComPtr<IDataObject> Shell;
            std::optional<TFakeDataObject> Own;
            IDataObject* Data = nullptr;
            if (Source.Own) {
                Own.emplace(std::vector<std::string>{Path}, *Source.Own);
                Data = &*Own;
            } else {
                Shell = ShellDataObject({Path});
                Data = Shell.Get();
            }
            ASSERT_TRUE(Data);
            ASSERT_EQ(DropNames(Data), std::vector<std::string>{Path});
            RemoveFile(ProgramFolder + "record.txt");

            THandler Handler = CreateHandler();
            ASSERT_TRUE(Handler.Menu);
            ASSERT_EQ(Handler.Init->Initialize(nullptr, Data, nullptr), S_OK);
            const std::string Before = CurrentDirectory();
            TBoxWatcher Boxes;
            EXPECT_EQ(Invoke(Handler.Menu.Get()), S_OK);
            EXPECT_EQ(CurrentDirectory(), Before);
            const auto Record = WaitForRecord(ProgramFolder);
            ASSERT_TRUE(Record) << "the program was not started";
            EXPECT_EQ(Record->CommandLine, ExpectedCommandLine(Program, {Path}));
            EXPECT_EQ(WithoutTrailingSeparator(Record->Directory), PathFolder);
            EXPECT_EQ(Record->Show, SW_SHOWNORMAL);
            EXPECT_TRUE(Boxes.Boxes().empty());
        }
    }
}

// A relative root is taken against the first file's folder, as if that
// were the current folder; the host's own current folder (another drive
// here) plays no part.
TEST_F(ContextMenuHandler, RelativeRootIsTakenAgainstTheFirstFilesFolder)
{
    const std::string Selected = Scratch->MakeFolder("rel");
    const std::string Sub = Scratch->MakeFolder("rel\\sub");
    ASSERT_TRUE(CopyFileTo(StandinPath(), Sub + ProgramName));
    const std::vector<std::string> Names = {Scratch->MakeFile("rel\\a.txt")};
    const std::string Drive = Scratch->Path().substr(0, 2);
    ASSERT_EQ(Drive[1], ':');
    const struct {
        std::string Root, Folder;  // the folder of the program that starts
    } Cases[] = {
        {"..\\prog\\", ProgramFolder},
        {"sub\\", Sub},
        {".\\sub\\..\\sub\\", Sub},
        {Scratch->Path().substr(2) + "prog\\", ProgramFolder},  // from the root of the file's drive
        {Drive + "..\\prog\\", ProgramFolder},                  // drive-relative on the file's drive
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Root);
        SetProgramRoot(Case.Root);
        RemoveFile(Case.Folder + "record.txt");
        THandler Handler = CreateHandler();
        ASSERT_TRUE(Handler.Menu);
        TFakeDataObject Data(Names);
        ASSERT_EQ(Handler.Init->Initialize(nullptr, &Data, nullptr), S_OK);
        TBoxWatcher Boxes;
        EXPECT_EQ(Invoke(Handler.Menu.Get()), S_OK);
        EXPECT_EQ(CurrentDirectory(), WithoutTrailingSeparator(HostFolder));
        const auto Record = WaitForRecord(Case.Folder);
        ASSERT_TRUE(Record) << "the program was not started";
        EXPECT_EQ(Record->CommandLine, ExpectedCommandLine(Case.Folder + ProgramName, Names));
        EXPECT_EQ(WithoutTrailingSeparator(Record->Directory), WithoutTrailingSeparator(Selected));
        EXPECT_TRUE(Boxes.Boxes().empty());
    }
}

// A selection the handler takes replaces the earlier one; a declined one
// fails Initialize and leaves the earlier one in place.
TEST_F(ContextMenuHandler, SelectionLimits)
{
    const struct {
        const char* What;
        std::vector<std::string> Names;
        bool Taken;
    } Cases[] = {
        {"129 names", LongNames(129, PlainFolder.size() + 8), true},
        {"130 names", LongNames(130, PlainFolder.size() + 8), false},
        {"a name of 260 characters", LongNames(1, 260), true},
        {"a name of 261 characters", LongNames(1, 261), false},
        // The limit counts UTF-16 units: a name cut inside a surrogate
        // pair would be no name at all.
        {"a name of 260 units ending in a surrogate pair", {LongNames(1, 258)[0] + "😀"}, true},
        {"a name of 261 units ending in a surrogate pair", {LongNames(1, 259)[0] + "😀"}, false},
        {"no names", {}, false},
        // No file name holds a double quote; a drop list that does would
        // break out of the quotes and add arguments of its own.
        {"a name with a double quote", {PlainFolder + "a\" \"C:\\other.txt"}, false},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        RemoveFile(ProgramFolder + "record.txt");
        THandler Handler = CreateHandler();
        ASSERT_TRUE(Handler.Menu);
        TFakeDataObject Earlier(Baseline), Data(Case.Names);
        ASSERT_EQ(Handler.Init->Initialize(nullptr, &Earlier, nullptr), S_OK);
        EXPECT_EQ(SUCCEEDED(Handler.Init->Initialize(nullptr, &Data, nullptr)), Case.Taken);

        EXPECT_EQ(Invoke(Handler.Menu.Get()), S_OK);
        const auto Record = WaitForRecord(ProgramFolder);
        ASSERT_TRUE(Record);
        EXPECT_EQ(Record->CommandLine,
                  ExpectedCommandLine(ProgramFolder + ProgramName, Case.Taken ? Case.Names : Baseline));
    }
}

// Failures after the entry was chosen: a box owned by the caller's window
// says what went wrong, nothing is started, the current directory stays.
TEST_F(ContextMenuHandler, FailedStartsAreShownInABox)
{
    const std::string Missing = Scratch->Path() + "gone\\x.txt";
    Scratch->MakeFolder("Omega only");
    const struct {
        const char* What;
        std::optional<std::string> Root;
        std::vector<std::string> Names;
        HRESULT Result;
        const char* Box;
    } Cases[] = {
        {"no root value", std::nullopt, Baseline, S_OK, ExecuteError},
        {"empty root value", "", Baseline, S_OK, ExecuteError},
        {"no program in the root folder", Scratch->MakeFolder("empty"), Baseline, S_OK, ExecuteError},
        {"no program in a root folder with a space", Scratch->MakeFolder("empty dir"), Baseline, S_OK, ExecuteError},
        {"command line too long", ProgramFolder, LongNames(129, 260), S_OK, ExecuteError},
        {"first file's folder missing", ProgramFolder, {Missing}, E_FAIL, DirectoryError},
        {"first file's folder is a file", ProgramFolder, {Baseline[0] + "\\x.txt"}, E_FAIL, DirectoryError},
        {"first name without a folder", ProgramFolder, {"x.txt"}, E_FAIL, DirectoryError},
        // Only in the 8-bit form does "Ωmega" name an existing folder.
        {"first file's folder has only a look-alike",
         ProgramFolder,
         {Scratch->Path() + "Ωmega only\\x.txt"},
         E_FAIL,
         DirectoryError},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        SetProgramRoot(Case.Root);
        THandler Handler = CreateHandler();
        ASSERT_TRUE(Handler.Menu);
        TFakeDataObject Data(Case.Names);
        ASSERT_EQ(Handler.Init->Initialize(nullptr, &Data, nullptr), S_OK);

        const std::string Before = CurrentDirectory();
        std::vector<TBoxWatcher::TBox> Boxes;
        EXPECT_EQ(Invoke(Handler.Menu.Get(), MAKEINTRESOURCEA(0), SW_SHOWNORMAL, &Boxes), Case.Result);
        EXPECT_EQ(CurrentDirectory(), Before);
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_EQ(Boxes[0].Text, Case.Box);
        EXPECT_EQ(Boxes[0].Owner, Owner);
        EXPECT_FALSE(Recorded(ProgramFolder));
    }
}

TEST_F(ContextMenuHandler, OnlyCommandOffsetZeroIsInvoked)
{
    const struct {
        LPCSTR Verb;
        HRESULT Result;
    } Cases[] = {
        {"open", E_FAIL},  // a verb given as text
        {MAKEINTRESOURCEA(1), E_INVALIDARG},
        {MAKEINTRESOURCEA(0xFFFF), E_INVALIDARG},
    };
    THandler Handler = CreateHandler();
    ASSERT_TRUE(Handler.Menu);
    // Not initialised: nothing to start.
    EXPECT_EQ(Invoke(Handler.Menu.Get()), E_FAIL);
    TFakeDataObject Data(Baseline);
    ASSERT_EQ(Handler.Init->Initialize(nullptr, &Data, nullptr), S_OK);
    EXPECT_EQ(Handler.Menu->InvokeCommand(nullptr), E_INVALIDARG);
    TBoxWatcher Boxes;
    for (const auto& Case : Cases) EXPECT_EQ(Invoke(Handler.Menu.Get(), Case.Verb), Case.Result);
    EXPECT_TRUE(Boxes.Boxes().empty());
    EXPECT_FALSE(Recorded(ProgramFolder));
}

TEST_F(ContextMenuHandler, CommandStringIsTheHelpTextOnly)
{
    const struct {
        UINT_PTR Offset;
        UINT Type, Size;
        HRESULT Result;
        const char* Written;  // null: the buffer stays as it was
    } Cases[] = {
        {0, GCS_HELPTEXTA, 64, S_OK, "Encrypt files with Dorva Kess"},
        {0, GCS_HELPTEXTA, 30, S_OK, "Encrypt files with Dorva Kess"},
        {0, GCS_HELPTEXTA, 10, S_OK, "Encrypt f"},
        {0, GCS_HELPTEXTA, 1, S_OK, ""},
        {0, GCS_HELPTEXTA, 0, E_INVALIDARG, nullptr},
        {0, GCS_HELPTEXTW, 64, S_OK, nullptr},
        {0, GCS_VERBA, 64, S_OK, nullptr},
        {0, GCS_VERBW, 64, S_OK, nullptr},
        {0, GCS_VALIDATEA, 64, S_OK, nullptr},
        {1, GCS_HELPTEXTA, 64, E_INVALIDARG, nullptr},
    };
    THandler Handler = CreateHandler();
    ASSERT_TRUE(Handler.Menu);
    for (const auto& Case : Cases) {
        SCOPED_TRACE(::testing::Message()
                     << "offset " << Case.Offset << ", type " << Case.Type << ", size " << Case.Size);
        char Buffer[80];
        std::memset(Buffer, '#', sizeof Buffer);
        EXPECT_EQ(Handler.Menu->GetCommandString(Case.Offset, Case.Type, nullptr, Buffer, Case.Size), Case.Result);
        const size_t Length = Case.Written ? std::strlen(Case.Written) + 1 : 0;
        if (Case.Written) {
            EXPECT_STREQ(Buffer, Case.Written);
        }
        for (size_t I = Length; I < sizeof Buffer; ++I) ASSERT_EQ(Buffer[I], '#') << "written at " << I;
    }
}

TEST_F(ContextMenuHandler, InitializeWithoutAFileList)
{
    THandler Handler = CreateHandler();
    ASSERT_TRUE(Handler.Init);
    EXPECT_EQ(Handler.Init->Initialize(nullptr, nullptr, nullptr), E_INVALIDARG);
    TFakeDataObject NoFiles = TFakeDataObject::WithoutFileList();
    EXPECT_EQ(Handler.Init->Initialize(nullptr, &NoFiles, nullptr), DV_E_FORMATETC);
}

}  // namespace
}  // namespace dk::test
