// The main window's ways of naming files, its help and its drag, driven by
// the window messages a user's actions produce.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "AccessibleTest.h"
#include "BatchFixture.h"
#include "StandInRecord.h"
#include "app/pass.h"
#include "app/startup.h"
#include "classlib/Encoding.h"
#include "classlib/Timers.h"

namespace dk::test {
namespace {

class MainWindow : public BatchTest {
protected:
    // Three rows A, B and C whose encrypted copies are in the safe.
    void ThreeRows()
    {
        for (const char* Name : {"A.txt", "B.txt", "C.txt"}) {
            Encrypt(Name, Name);
            Main->SafeList.Add(PathOf(Name));
        }
        Main->refreshview();
    }
    // A person's left click on the form at a place of its own (an image
    // button), with the window in front.
    void Click(int X, int Y)
    {
        ASSERT_TRUE(InFront(Main->Handle())) << "the main window is not in front";
        SendClicksAt(Main->Handle(), X, Y);
    }
    // A person's double-click in the list, on a row or (-1) below the rows,
    // Ctrl held when asked. Waits until the list has had it.
    void DoubleClickRow(int Row, bool Control = false)
    {
        const HWND List = Main->files.Handle();
        ASSERT_TRUE(InFront(List)) << "the main window is not in front";
        RECT Place{};
        if (Row >= 0) {
            Place.left = LVIR_LABEL;
            ASSERT_TRUE(SendMessageW(List, LVM_GETITEMRECT, WPARAM(Row), reinterpret_cast<LPARAM>(&Place)));
        } else {
            GetClientRect(List, &Place);
            Place.top = Place.bottom - 8;
        }
        if (Control) SendKeyState(VK_CONTROL, true);  // held around the clicks
        SendClicksAt(List, (Place.left + Place.right) / 2, (Place.top + Place.bottom) / 2, 2);
        if (Control) SendKeyState(VK_CONTROL, false);
        PumpInput();
    }
    // Drops the files on the window, as the shell does.
    void Drop(const std::vector<std::string>& Paths)
    {
        std::wstring List;
        for (const auto& P : Paths) List += WideText(P) + L'\0';
        // The list ends with an empty name: two NULs when it has none.
        List += Paths.empty() ? std::wstring(2, L'\0') : std::wstring(1, L'\0');
        HGLOBAL Memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + List.size() * sizeof(wchar_t));
        auto* Files = static_cast<DROPFILES*>(GlobalLock(Memory));
        Files->pFiles = sizeof(DROPFILES);
        Files->fWide = TRUE;
        std::memcpy(Files + 1, List.data(), List.size() * sizeof(wchar_t));
        GlobalUnlock(Memory);
        PostMessageW(Main->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(Memory), 0);
    }
    void WaitForBatches()
    {
        ASSERT_TRUE(PumpUntil([this] { return Burner->Shown > 0 && !Main->Busy() && !Burner->Modal(); }, 60000));
    }
    // Chooses the file in the file dialog once Add opens it, as a person
    // does: with the dialog in front and the focus in its name field, types
    // the name and presses Enter. Opened says whether it came. A dialog
    // still open 10 s after that is cancelled, so that the test fails
    // instead of waiting for it.
    void ChooseWhenAsked(const std::string& Path, bool& Opened)
    {
        using namespace std::chrono;
        auto* Poll = new TTimer(20);
        Poll->OnTimer = [Poll, Path, &Opened, Typed = steady_clock::time_point()]() mutable {
            const auto Stop = [Poll] {
                Poll->SetEnabled(false);
                Application().Queue([Poll] { delete Poll; });
            };
            const HWND Dialog = FindWindowW(L"#32770", L"Open");
            DWORD Process = 0;
            if (Dialog) GetWindowThreadProcessId(Dialog, &Process);
            if (!Dialog || !IsWindowVisible(Dialog) || Process != GetCurrentProcessId()) {
                if (Opened) Stop();  // chosen
                return;
            }
            if (Opened) {
                if (steady_clock::now() - Typed > 10s) {
                    PostMessageW(Dialog, WM_COMMAND, IDCANCEL, 0);
                    Stop();
                }
                return;
            }
            const HWND Focus = GetFocus();
            wchar_t Class[16] = {};
            if (Focus) GetClassNameW(Focus, Class, 16);
            if (GetForegroundWindow() != Dialog || !IsChild(Dialog, Focus) || std::wstring(Class) != L"Edit") return;
            Opened = true;
            Typed = steady_clock::now();
            SendText(WideText(Path));
            SendKey(VK_RETURN);
        };
        Poll->SetEnabled(true);
    }
    void SelectAndFocus(const std::vector<int>& Selected, int Focused)
    {
        for (int i = 0; i < Main->files.Count(); ++i) Main->files.SetSelected(i, false);
        for (int Row : Selected) Main->files.SetSelected(Row, true);
        LVITEMW Item{};
        Item.stateMask = LVIS_FOCUSED;
        Item.state = LVIS_FOCUSED;
        SendMessageW(Main->files.Handle(), LVM_SETITEMSTATE, WPARAM(Focused), reinterpret_cast<LPARAM>(&Item));
    }
    RECT WindowRect() const
    {
        RECT R;
        GetWindowRect(Main->Handle(), &R);
        return R;
    }
};

TEST_F(MainWindow, DecryptButtonTakesOutTheSelectedRowsTopDown)
{
    ThreeRows();
    Main->files.SetSelected(2, true);
    Main->files.SetSelected(0, true);
    Click(Main->decryptbutton.Left() + 30, Main->decryptbutton.Top() + 15);
    WaitForBatches();

    EXPECT_EQ(Burner->Files, (std::vector<std::string>{PathOf("A.txt.Dorvakess"), PathOf("C.txt.Dorvakess")}));
    EXPECT_EQ(Read("A.txt"), "A.txt");
    EXPECT_EQ(Read("C.txt"), "C.txt");
    EXPECT_TRUE(Exists("B.txt.DorvaKess"));
    EXPECT_EQ(Safe(), std::vector<std::string>{PathOf("B.txt")});
    EXPECT_EQ(Rows(), Safe());
}

TEST_F(MainWindow, PopupItemTakesOutTheSelectionAndNothingWithout)
{
    ThreeRows();
    const auto& Items = Main->PopupMenu1.Items();
    ASSERT_EQ(Items.size(), 3u);
    EXPECT_EQ(Items[0]->Caption, "Add file to Safe");
    EXPECT_EQ(Items[1]->Caption, "Decrypt files from Safe");
    EXPECT_EQ(Items[2]->Caption, "Add folder to Safe...");
    Items[1]->OnClick();
    PumpPending();
    EXPECT_EQ(Burner->Shown, 0) << "no row selected: nothing happens";
    EXPECT_EQ(Safe().size(), 3u);

    Main->files.SetSelected(1, true);
    Items[1]->OnClick();
    EXPECT_EQ(Safe(), (std::vector<std::string>{PathOf("A.txt"), PathOf("C.txt")}));
}

TEST_F(MainWindow, DoubleClickTakesOutOnlyTheUpperSelectedRow)
{
    ThreeRows();
    DoubleClickRow(-1);
    EXPECT_EQ(Burner->Shown, 0) << "below the rows, no row selected: nothing happens";

    // Ctrl and a double-click on C: B and C are chosen, and B goes.
    SelectAndFocus({1}, 1);
    DoubleClickRow(2, true);
    WaitForBatches();
    EXPECT_EQ(Burner->Files, std::vector<std::string>{PathOf("B.txt.Dorvakess")});
    EXPECT_EQ(Safe(), (std::vector<std::string>{PathOf("A.txt"), PathOf("C.txt")}));
}

// Enter in the list takes out the row the keyboard stands on, and only
// that one, as a double-click takes one; on a row that is not selected it
// takes nothing.
TEST_F(MainWindow, EnterInTheListTakesOutTheFocusedRowOnly)
{
    ThreeRows();
    Main->files.SetFocus();
    SelectAndFocus({1}, 0);
    ASSERT_TRUE(PressKey(Main->Handle(), VK_RETURN));
    PumpInput();
    EXPECT_EQ(Burner->Shown, 0) << "the focused row is not selected: nothing happens";

    SelectAndFocus({0, 2}, 2);
    ASSERT_TRUE(PressKey(Main->Handle(), VK_RETURN));
    WaitForBatches();
    EXPECT_EQ(Burner->Files, std::vector<std::string>{PathOf("C.txt.Dorvakess")});
    EXPECT_EQ(Safe(), (std::vector<std::string>{PathOf("A.txt"), PathOf("B.txt")}));
}

// Alt and the underlined letter press Add, Decrypt and Options from
// wherever the focus is in the main window; a disabled button does not
// react to its key.
TEST_F(MainWindow, AltAndTheUnderlinedLetterPressTheButtons)
{
    ThreeRows();
    Write("new.txt", "new");
    int Settings = 0;
    Main->OnSettings = [&] { ++Settings; };
    Main->files.SetFocus();
    bool Opened = false;
    const struct {
        const char* What;
        std::function<void()> Before;
        WORD Key;
        std::vector<std::string> Safe;
        int Settings;
    } Cases[] = {
        {"Alt+D takes out the selection",
         [&] {
             SelectAndFocus({0, 2}, 0);
         },
         'D',
         {PathOf("B.txt")},
         0},
        {"Alt+A puts the chosen file in",
         [&] { ChooseWhenAsked(PathOf("new.txt"), Opened); },
         'A',
         {PathOf("B.txt"), PathOf("new.txt")},
         0},
        {"Alt+O shows the settings", [] {}, 'O', {PathOf("B.txt"), PathOf("new.txt")}, 1},
        {"Alt+D on the disabled button does nothing",
         [&] {
             SelectAndFocus({0}, 0);
             Main->decryptbutton.SetEnabled(false);
         },
         'D',
         {PathOf("B.txt"), PathOf("new.txt")},
         1},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        const int Before = Burner->Shown;
        Case.Before();
        ASSERT_TRUE(PressKey(Main->Handle(), Case.Key, true));
        PumpInput();
        if (Case.Safe != Safe()) {
            ASSERT_TRUE(PumpUntil([&] { return Burner->Shown > Before && !Main->Busy() && !Burner->Modal(); }, 60000));
        }
        EXPECT_EQ(Safe(), Case.Safe);
        EXPECT_EQ(Settings, Case.Settings);
    }
    EXPECT_TRUE(Opened) << "Add opened the file dialog";
}

// As a screen reader sees the main window: the list and the version label
// keep their own objects, the five buttons follow, top to bottom, and
// Add's default action puts a chosen file in.
TEST_F(MainWindow, AScreenReaderSeesTheButtonsAndPressesAdd)
{
    TComPtr<IAccessible> Object = ClientObject(Main->Handle());
    ASSERT_TRUE(Object);
    EXPECT_TRUE(HasChildWindow(Object.Get(), Main->files.Handle())) << "the list";
    std::vector<std::string> Buttons;
    for (const TAccChild& Child : AccChildren(Object.Get())) {
        if (!Child.Id) continue;
        Buttons.push_back(Child.Name + " " + Child.Shortcut);
        EXPECT_EQ(Child.Role, ROLE_SYSTEM_PUSHBUTTON);
        EXPECT_EQ(Child.Action, "Press");
    }
    EXPECT_EQ(Buttons, (std::vector<std::string>{"Add Alt+A", "Decrypt Alt+D", "Options Alt+O", "Help ",
                                                 "Add folder... Alt+F"}));

    Write("new.txt", "new");
    bool Opened = false;
    ChooseWhenAsked(PathOf("new.txt"), Opened);
    ASSERT_TRUE(InvokeElement(Main->Handle(), "Add"));
    WaitForBatches();
    EXPECT_TRUE(Opened);
    EXPECT_EQ(Safe(), std::vector<std::string>{PathOf("new.txt")});
    EXPECT_EQ(Decrypted("new.txt"), "new");
}

TEST_F(MainWindow, DropOfThreeFilesIsOneBatchAndLongPathsArriveWhole)
{
    // A name that makes the whole path 259 characters long.
    const std::string Long = std::string(259 - Temp.Path().size() - 4, 'l') + ".txt";
    ASSERT_EQ(PathOf(Long).size(), 259u);
    Write("one.txt", "one");
    Write(Long, "long");
    Encrypt("three.doc", "three");
    const std::vector<std::string> Dropped = {PathOf("one.txt"), PathOf("three.doc.DorvaKess"), PathOf(Long)};
    Drop(Dropped);
    WaitForBatches();

    EXPECT_EQ(Burner->Files, Dropped);
    EXPECT_EQ(Burner->Shown, 1);
    EXPECT_EQ(Safe(), (std::vector<std::string>{PathOf("one.txt"), PathOf(Long)}));
    EXPECT_EQ(Read("three.doc"), "three");
    EXPECT_EQ(Decrypted(Long), "long");
}

// Drops of none, one and five thousand paths, most of them missing. Nothing hangs, an empty drop starts nothing, and a
// batch that meets a missing file stops there without touching the rest.
TEST_F(MainWindow, DropsOfAnySizeTouchNothingElse)
{
    Write("first.txt", "first");
    Write("kept.txt", "kept");
    Drop({});
    PumpUntil([] { return false; }, 200);
    EXPECT_EQ(Burner->Shown, 0) << "an empty drop starts nothing: " << ::testing::PrintToString(Burner->Files);

    Write("one.txt", "one");
    Drop({PathOf("one.txt")});
    WaitForBatches();
    EXPECT_EQ(Safe(), std::vector<std::string>{PathOf("one.txt")});
    Main->SafeList.Clear();

    std::vector<std::string> Many = {PathOf("first.txt")};
    for (int i = 0; i < 5000; ++i) Many.push_back(PathOf("missing " + std::to_string(i) + ".txt"));
    Many.push_back(PathOf("kept.txt"));
    Drop(Many);
    ASSERT_TRUE(PumpUntil([this] { return Burner->Shown == 2 && !Main->Busy() && !Burner->Modal(); }, 60000));
    EXPECT_EQ(Safe(), std::vector<std::string>{PathOf("first.txt")});
    EXPECT_EQ(Read("kept.txt"), "kept");
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_NE(Reports[0].find("\"" + PathOf("missing 0.txt") + "\" could not be processed"), std::string::npos)
        << Reports[0];
}

// Puts the stand-in beside the test in the place of the system's help viewer
// for the length of a test: it records how it was started (the prefix's own
// viewer needs what tests switch off). The prefix is this test run's own.
class TViewerStandIn {
public:
    TViewerStandIn()
    {
        wchar_t Windows[MAX_PATH];
        GetWindowsDirectoryW(Windows, MAX_PATH);
        Folder = Utf8Text(Windows) + "\\";
        MoveFileExW(WideText(Folder + "hh.exe").c_str(), WideText(Folder + "hh.exe.saved").c_str(),
                    MOVEFILE_REPLACE_EXISTING);
        CopyFileW(WideText(ExecutableFolder() + "hh.exe").c_str(), WideText(Folder + "hh.exe").c_str(), FALSE);
        DeleteFileAt(Record());
    }
    ~TViewerStandIn()
    {
        MoveFileExW(WideText(Folder + "hh.exe.saved").c_str(), WideText(Folder + "hh.exe").c_str(),
                    MOVEFILE_REPLACE_EXISTING);
        DeleteFileAt(Record());
    }
    std::string Record() const { return Folder + "record.txt"; }

private:
    std::string Folder;
};

// How the viewer is given the help file: its short form, or the long path in
// quotes where the short form still holds a space.
std::string ViewerArgument(const std::string& HelpFile)
{
    const std::string Short = ShortPathName(HelpFile);
    return Short.find(' ') == std::string::npos ? Short : "\"" + HelpFile + "\"";
}

TEST_F(MainWindow, HelpOpensTheViewerWithTheHelpFile)
{
    TViewerStandIn Viewer;
    const std::string Record = Viewer.Record();
    WriteBytes(Home.PathOf("dkess.chm"), "help");
    int Calls = 0;
    const THelpEvent Original = Main->OnHelp;
    Main->OnHelp = [&](unsigned Command, intptr_t Data, bool& CallHelp) {
        ++Calls;
        Original(Command, Data, CallHelp);
        EXPECT_FALSE(CallHelp);
    };
    ASSERT_TRUE(PressKey(Main->Handle(), VK_F1));
    std::string Started;
    ASSERT_TRUE(PumpUntil([&] { return WholeRecord(Started = ReadBytes(Record)); }, 20000))
        << "the viewer was not started; calls: " << Calls;
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(Calls, 1) << "F1 asks for help once";
    EXPECT_NE(Started.find(ViewerArgument(Home.PathOf("dkess.chm"))), std::string::npos) << Started;

    // Command 13 only places a coming popup: no viewer.
    DeleteFileAt(Record);
    bool CallHelp = true;
    Main->FormHelp(HELP_SETPOPUP_POS, 0, CallHelp);
    EXPECT_FALSE(CallHelp);
    PumpUntil([] { return false; }, 500);
    EXPECT_FALSE(FileExists(Record));
}

// Each Help button, and F1 in the dialogs, starts the viewer on the help
// file of its window: the main window and the wizard on the one in the
// folder `root`, the login on the one in the program's own folder. Both
// files are there, so a button that looked in the other folder would open
// the other file.
TEST_F(MainWindow, EveryHelpButtonAndF1StartTheViewerOnTheirWindowsFile)
{
    TViewerStandIn Viewer;
    const std::string InRoot = Home.PathOf("dkess.chm"), BesideProgram = ExecutableFolder() + "dkess.chm";
    ASSERT_NE(InRoot, BesideProgram);
    WriteBytes(InRoot, "help in root");
    WriteBytes(BesideProgram, "help beside the program");
    struct TRemove {
        std::string Path;
        ~TRemove() { DeleteFileAt(Path); }
    } RemoveBesideProgram{BesideProgram};
    TExceptionRecorder Errors;
    // The two dialogs as the start sequence owns them; their creation
    // handlers (the digest, the mask) play no part here. Each is shown for
    // its turn, as it is when a person presses its keys.
    Tsetup Wizard(Main.get());
    Tpassform Login(Main.get());
    const auto ClickInto = [](TControl& Button) {
        const RECT Place = Button.PixelRect();
        const HWND Form = GetAncestor(Button.Parent()->Handle(), GA_ROOT);
        POINT Middle{(Place.left + Place.right) / 2, (Place.top + Place.bottom) / 2};
        MapWindowPoints(Button.Parent()->Handle(), Form, &Middle, 1);
        ASSERT_TRUE(InFront(Form));
        SendClicksAt(Form, Middle.x, Middle.y);
    };

    const struct {
        const char* Window;
        TForm* Shown;
        std::function<void()> PressHelp;
        std::string HelpFile;
    } Buttons[] = {
        {"main window", nullptr, [&] { Click(Main->helpbutton.Left() + 30, Main->helpbutton.Top() + 15); }, InRoot},
        {"wizard", &Wizard, [&] { ClickInto(Wizard.help); }, InRoot},
        {"login", &Login, [&] { ClickInto(Login.HelpButton); }, BesideProgram},
        {"F1 in the wizard", &Wizard, [&] { EXPECT_TRUE(PressKey(Wizard.Handle(), VK_F1)); }, InRoot},
        {"F1 in the login", &Login, [&] { EXPECT_TRUE(PressKey(Login.Handle(), VK_F1)); }, BesideProgram},
    };
    for (const auto& Button : Buttons) {
        SCOPED_TRACE(Button.Window);
        DeleteFileAt(Viewer.Record());
        if (Button.Shown) Button.Shown->Show();
        Button.PressHelp();
        std::string Started;
        ASSERT_TRUE(PumpUntil([&] { return WholeRecord(Started = ReadBytes(Viewer.Record())); }, 20000))
            << "the viewer was not started";
        EXPECT_NE(Started.find(ViewerArgument(Button.HelpFile)), std::string::npos) << Started;
        if (Button.Shown) Button.Shown->Hide();
    }
    EXPECT_EQ(Errors.Messages, std::vector<std::string>{});
}

TEST_F(MainWindow, MissingHelpFileIsAnErrorBox)
{
    TExceptionRecorder Errors;
    Click(Main->helpbutton.Left() + 30, Main->helpbutton.Top() + 15);
    ASSERT_TRUE(PumpUntil([&] { return !Errors.Messages.empty(); }));
    EXPECT_EQ(Errors.Messages, std::vector<std::string>{"Unable to open help file " + Home.PathOf("dkess.chm")});
}

TEST_F(MainWindow, PictureDragsTheWindowWithTheLeftButtonOnly)
{
    ASSERT_TRUE(InFront(Main->Handle())) << "the main window is not in front";
    const RECT Start = WindowRect();
    const auto Offset = [&] {
        const RECT Now = WindowRect();
        return std::pair{Now.left - Start.left, Now.top - Start.top};
    };
    // Where the mouse goes: a point of the picture where the window is now
    // (a press elsewhere, on the caption, would start the system's own
    // move, which waits for a release the test could then not send), and
    // from there.
    POINT Grip{};
    const auto GripPicture = [&] {
        Grip = POINT{300, 20};
        ClientToScreen(Main->Handle(), &Grip);
    };
    const auto From = [&](LONG X, LONG Y) { return POINT{Grip.x + X, Grip.y + Y}; };
    const auto Moved = [&](std::pair<LONG, LONG> To) { return PumpUntil([&] { return Offset() == To; }); };

    // The right button starts nothing.
    GripPicture();
    SendPointer(Grip, MOUSEEVENTF_RIGHTDOWN);
    SendPointer(From(20, 25));
    PumpInput();
    EXPECT_EQ(Offset(), std::pair(0L, 0L));
    SendPointer(From(20, 25), MOUSEEVENTF_RIGHTUP);
    PumpInput();

    // The left button drags: the window follows the mouse, there and back.
    GripPicture();
    SendPointer(Grip, MOUSEEVENTF_LEFTDOWN);
    SendPointer(From(20, 25));
    EXPECT_TRUE(Moved({20, 25})) << Offset().first << "," << Offset().second;
    SendPointer(From(10, 20));
    EXPECT_TRUE(Moved({10, 20})) << Offset().first << "," << Offset().second;
    // Any release ends it, the right button's too.
    SendPointer(From(10, 20), MOUSEEVENTF_RIGHTDOWN);
    SendPointer(From(10, 20), MOUSEEVENTF_RIGHTUP);
    SendPointer(From(40, 40));
    PumpInput();
    EXPECT_EQ(Offset(), std::pair(10L, 20L));
    SendPointer(From(40, 40), MOUSEEVENTF_LEFTUP);
    PumpInput();
}

}  // namespace
}  // namespace dk::test
