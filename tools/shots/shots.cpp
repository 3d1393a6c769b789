// Pictures of the program's windows for the documentation, taken in every
// test run (shots.sh): the main window with a few files in the safe, the
// progress window in the middle of a long file, and the login.
//
//   shots --out DIR [--pictures main,progress,login] [--suffix TEXT] [--dpi N]
//
// writes DIR\main.bmp, DIR\progress.bmp and DIR\login.bmp (those asked
// for, main and progress unless told; TEXT after each name). Every run also
// looks at the texts of all the program's windows in the fonts they get
// here: each must fit in its control, and each control in its window. The
// misfits are listed and the run ends with status 1 (after the pictures, to
// look at). With --dpi, a display of another resolution than N is an error:
// the pictures would not show what they are named for.
//
// The progress window is taken by a second run of this program,
//   shots --progress FILE PICTURE EVENT
// which puts FILE, a large sparse file, into the safe and saves the window
// as PICTURE once the bar is about half-way (48 to 60 %), then sets EVENT. The
// first run then ends it (the file would take a while to finish) and deletes
// the file and the unfinished output.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/LDUnit.h"
#include "app/decoder.h"
#include "app/names.h"
#include "app/pass.h"
#include "app/password.h"
#include "app/settings.h"
#include "app/startup.h"
#include "classlib/Application.h"
#include "classlib/Encoding.h"
#include "classlib/Files.h"
#include "classlib/Graphics.h"
#include "classlib/Handles.h"
#include "classlib/Timers.h"
#include "tools/WindowPicture.h"

namespace {

using namespace dk;

constexpr int64_t LargeSize = int64_t(3) << 30;  // 3 GiB
constexpr char LargeName[] = "Family videos 2025.mkv";

void Say(const std::string& Text) { std::fprintf(stderr, "shots: %s\n", Text.c_str()); }

// Handles messages for Ms milliseconds.
void PumpFor(int Ms)
{
    const DWORD End = GetTickCount() + DWORD(Ms);
    while (int(End - GetTickCount()) > 0) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        Application().ProcessMessages();
    }
}

// Has the window paint itself, frame included, then saves its picture.
void SavePainted(HWND Window, const std::string& Path)
{
    RedrawWindow(Window, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
    SaveWindow(Window, Path);
}

// The main window as after a few files were put in, and the version in
// its corner as the start sequence writes it.
std::unique_ptr<Tmain> MainWindow()
{
    auto Main = std::make_unique<Tmain>();
    Main->OpenBatches(std::make_unique<Tburner>(Main.get()));  // as after the login
    for (const char* Path : {"C:\\Users\\anna\\Documents\\Tax return.pdf", "C:\\Users\\anna\\Documents\\Will.docx",
                             "C:\\Users\\anna\\Pictures\\Passport.jpg", "C:\\Users\\anna\\Desktop\\Accounts.xlsx",
                             "D:\\Archive\\Letters 2019.zip"})
        Main->SafeList.Add(Path);
    Main->refreshview();
    Main->Label1.SetCaption("Version " DK_VERSION);
    Main->Show();
    return Main;
}

void TakeMain(const std::string& Picture)
{
    auto Main = MainWindow();
    PumpFor(600);
    SavePainted(Main->Handle(), Picture);
}

void TakeLogin(const std::string& Picture)
{
    auto Main = MainWindow();
    Main->Hide();
    Tpassform Login(Main.get());
    Login.Show();
    PumpFor(600);
    SavePainted(Login.Handle(), Picture);
}

// ---- Whether every text fits ----------------------------------------------------

std::wstring WindowText(HWND Window)
{
    std::wstring Text(size_t(GetWindowTextLengthW(Window)) + 1, L'\0');
    Text.resize(size_t(GetWindowTextW(Window, Text.data(), int(Text.size()))));
    return Text;
}

std::wstring ClassName(HWND Window)
{
    wchar_t Name[64] = {};
    GetClassNameW(Window, Name, 64);
    return Name;
}

std::string Size(SIZE S) { return std::to_string(S.cx) + "x" + std::to_string(S.cy); }

// How much room the control's text takes in the control's own font, drawn
// as the control draws it: wrapped at Width (when not zero) or on one line.
SIZE TextNeeds(HWND Control, const std::wstring& Text, UINT Format, int Width = 0)
{
    const TWindowDC DC = WindowDC(Control);
    auto Font = reinterpret_cast<HFONT>(SendMessageW(Control, WM_GETFONT, 0, 0));
    const TSelectObject Select = SelectInto(DC.Get(), Font ? static_cast<HGDIOBJ>(Font) : GetStockObject(SYSTEM_FONT));
    RECT R{0, 0, Width, 0};
    const std::wstring Measured = Text.empty() ? L"Xg" : Text;  // an empty field still shows a line
    DrawTextW(DC.Get(), Measured.c_str(), int(Measured.size()), &R, Format | DT_CALCRECT);
    return SIZE{R.right, R.bottom};
}

// The texts of the window's controls (labels, buttons, check boxes, edit
// fields and memos) that need more room than the control has, and the
// controls that reach past their parent's client area (a label that sizes
// itself to its text grows out of the window). Hidden controls (another
// page) count as well.
std::vector<std::string> Misfits(const std::string& Form, HWND Window)
{
    struct TSearch {
        std::vector<HWND> Controls;
        static BOOL CALLBACK Visit(HWND Control, LPARAM Param)
        {
            reinterpret_cast<TSearch*>(Param)->Controls.push_back(Control);
            return TRUE;
        }
    } Search;
    EnumChildWindows(Window, &TSearch::Visit, reinterpret_cast<LPARAM>(&Search));

    std::vector<std::string> Found;
    for (HWND Control : Search.Controls) {
        const std::wstring Class = ClassName(Control), Text = WindowText(Control);
        const auto Style = DWORD(GetWindowLongPtrW(Control, GWL_STYLE));
        RECT Client;
        GetClientRect(Control, &Client);
        SIZE Has{Client.right, Client.bottom}, Needs{0, 0};
        if (Class == L"Static") {
            const DWORD Kind = Style & SS_TYPEMASK;
            if (Text.empty() || (Kind != SS_LEFT && Kind != SS_CENTER && Kind != SS_RIGHT)) continue;
            Needs = TextNeeds(Control, Text, DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX, Has.cx);
        } else if (Class == L"Button") {
            const DWORD Kind = Style & BS_TYPEMASK;
            if (Kind == BS_GROUPBOX) continue;
            Needs = TextNeeds(Control, Text, DT_SINGLELINE);
            if (Kind == BS_PUSHBUTTON || Kind == BS_DEFPUSHBUTTON) {
                // The button's edge and its focus rectangle.
                Needs.cx += 8;
                Needs.cy += 4;
            } else {
                Needs.cx += GetSystemMetrics(SM_CXMENUCHECK) + 4;  // the box and the gap after it
            }
        } else if (Class == L"Edit") {
            // Where the field draws its text: inside its border and margins.
            RECT Format{};
            SendMessageW(Control, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&Format));
            Has = SIZE{Format.right - Format.left, Format.bottom - Format.top};
            if (Style & ES_MULTILINE) {
                Needs = TextNeeds(Control, Text, DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX, Has.cx);
            } else {
                Needs.cy = TextNeeds(Control, Text, DT_SINGLELINE | DT_NOPREFIX).cy;  // it scrolls sideways
            }
        } else {
            continue;
        }
        const std::string Named = Form + ": " + Utf8Text(Class) + " \"" + Utf8Text(Text) + "\"";
        if (Needs.cx > Has.cx || Needs.cy > Has.cy)
            Found.push_back(Named + " needs " + Size(Needs) + " pixels, has " + Size(Has));

        RECT Place, Room;
        const HWND Parent = GetParent(Control);
        GetWindowRect(Control, &Place);
        MapWindowPoints(nullptr, Parent, reinterpret_cast<POINT*>(&Place), 2);
        GetClientRect(Parent, &Room);
        if (Place.left < 0 || Place.top < 0 || Place.right > Room.right || Place.bottom > Room.bottom)
            Found.push_back(Named + " reaches past its parent: " + std::to_string(Place.left) + "," +
                            std::to_string(Place.top) + " to " + std::to_string(Place.right) + "," +
                            std::to_string(Place.bottom) + " in " + Size(SIZE{Room.right, Room.bottom}));
    }
    return Found;
}

// Every window of the program as it opens, with the texts it shows then.
std::vector<std::string> MisfitsOfEveryWindow()
{
    auto Main = MainWindow();
    Tpassform Login(Main.get());
    Tsetup Wizard(Main.get());
    Tsett Settings(*Main, *Main);
    Settings.Label2.SetCaption("Version " DK_VERSION);
    Main->burner->Label1.SetCaption("Family videos 2025.mkv");
    Main->burner->Label2.SetCaption("C:\\Users\\anna\\Videos\\");
    // About as long as the line grows: many files, two units, minutes.
    Main->burner->Label3.SetCaption("File 1,234 of 10,000 · 999 MB of 3.4 GB · about 59 minutes left");
    std::vector<std::string> Found;
    for (const auto& [Name, Window] :
         std::initializer_list<std::pair<const char*, HWND>>{{"main", Main->Handle()},
                                                             {"login", Login.Handle()},
                                                             {"wizard", Wizard.Handle()},
                                                             {"settings", Settings.Handle()},
                                                             {"progress", Main->burner->Handle()}})
        for (auto& Misfit : Misfits(Name, Window)) Found.push_back(std::move(Misfit));
    return Found;
}

int ScreenDpi()
{
    const TWindowDC Screen = WindowDC(nullptr);
    return GetDeviceCaps(Screen.Get(), LOGPIXELSY);
}

// The second run: the batch over the large file, and its picture.
int TakeProgress(const std::string& Large, const std::string& Picture, const std::string& EventName)
{
    const HANDLE Taken = OpenEventW(EVENT_MODIFY_STATE, FALSE, WideText(EventName).c_str());
    if (!Taken) {
        Say("no event " + EventName);
        return 2;
    }
    LoginPassword = "picture password";
    auto Main = MainWindow();
    PumpFor(200);

    TTimer Camera(25);
    int InRange = 0;
    Camera.OnTimer = [&] {
        const int Percent = Main->burner->ProgressBar1.Position();
        if (Percent > 60) {
            Say("the bar passed 60 % before it was taken");
            ExitProcess(3);
        }
        // Two ticks at about half-way: the texts and the bar have been painted.
        if (Percent < 48 || ++InRange < 2) return;
        Camera.SetEnabled(false);
        SavePainted(Main->burner->Handle(), Picture);
        std::printf("progress window taken at %d %%\n", Main->burner->ProgressBar1.Position());
        std::fflush(stdout);
        SetEvent(Taken);
    };
    Camera.SetEnabled(true);
    Main->WorkList.Add(Large);
    Main->Convert();  // ended by the first run long before the file is done
    return 4;
}

std::string Quoted(const std::string& Text) { return "\"" + Text + "\""; }

// Starts the second run and waits for its picture; then ends it and deletes
// what its batch left.
int RunProgress(const std::string& Picture)
{
    wchar_t Temp[MAX_PATH + 1];
    const std::string Work = Utf8Text(std::wstring(Temp, GetTempPathW(MAX_PATH + 1, Temp))) + "Dorva Kess pictures\\";
    const std::string Large = Work + LargeName;
    const auto CleanUp = [&] {
        for (const std::string& P :
             {Large, Large + EncryptedExtension, Large + EncryptedExtension + TReplacingFile::TempSuffix})
            DeleteFileAt(P);
        RemoveDirectoryW(WideText(Work).c_str());
    };
    CleanUp();
    CreateDirectoryW(WideText(Work).c_str(), nullptr);
    {
        // Sparse where the file system allows: only the output takes room.
        const HANDLE File = CreateFileW(WideText(Large).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (File == INVALID_HANDLE_VALUE) {
            Say("cannot make " + Large);
            return 1;
        }
        DWORD Returned = 0;
        DeviceIoControl(File, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &Returned, nullptr);
        LARGE_INTEGER End;
        End.QuadPart = LargeSize;
        const bool Sized = SetFilePointerEx(File, End, nullptr, FILE_BEGIN) && SetEndOfFile(File);
        CloseHandle(File);
        if (!Sized) {
            CleanUp();
            Say("cannot size " + Large);
            return 1;
        }
    }

    const std::wstring EventName = L"dk-shots-" + std::to_wstring(GetCurrentProcessId());
    const HANDLE Taken = CreateEventW(nullptr, TRUE, FALSE, EventName.c_str());
    const std::string Line =
        Quoted(ModuleFileName()) + " --progress " + Quoted(Large) + " " + Quoted(Picture) + " " + Utf8Text(EventName);
    std::wstring WideLine = WideText(Line);
    STARTUPINFOW Startup{};
    Startup.cb = sizeof Startup;
    PROCESS_INFORMATION Process{};
    if (!CreateProcessW(nullptr, WideLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &Process)) {
        CleanUp();
        Say("cannot start the second run");
        return 1;
    }
    CloseHandle(Process.hThread);
    const HANDLE Waits[] = {Taken, Process.hProcess};
    const DWORD Woken = WaitForMultipleObjects(2, Waits, FALSE, 180000);
    TerminateProcess(Process.hProcess, 0);
    WaitForSingleObject(Process.hProcess, 30000);
    CloseHandle(Process.hProcess);
    CloseHandle(Taken);
    CleanUp();
    if (Woken != WAIT_OBJECT_0) {
        Say("the progress window was not taken");
        return 1;
    }
    return 0;
}

}  // namespace

int main()
{
    using namespace dk;
    const std::vector<std::string> Args = CommandLineArguments();
    Application().Title = "Dorva Kess";
    if (Args.size() == 5 && Args[1] == "--progress") return TakeProgress(Args[2], Args[3], Args[4]);

    std::string Folder, Pictures = "main,progress", Suffix;
    int Dpi = 0;
    bool Understood = Args.size() % 2 == 1;
    for (size_t i = 1; Understood && i + 1 < Args.size(); i += 2) {
        const std::string &Option = Args[i], &Value = Args[i + 1];
        if (Option == "--out") Folder = Value;
        else if (Option == "--pictures") Pictures = Value;
        else if (Option == "--suffix") Suffix = Value;
        else if (Option == "--dpi") Dpi = std::atoi(Value.c_str());
        else Understood = false;
    }
    if (!Understood || Folder.empty()) {
        std::fputs("usage: shots --out DIR [--pictures main,progress,login] [--suffix TEXT] [--dpi N]\n", stderr);
        return 64;
    }
    if (Folder.back() != '\\') Folder += '\\';
    const auto Wanted = [&](const char* Name) {
        return ("," + Pictures + ",").find(std::string(",") + Name + ",") != std::string::npos;
    };

    const int Screen = ScreenDpi();
    std::printf("the display is at %d dpi\n", Screen);
    if (Dpi && Screen != Dpi) {
        Say("the display is at " + std::to_string(Screen) + " dpi, not " + std::to_string(Dpi));
        return 1;
    }
    if (Wanted("main")) TakeMain(Folder + "main" + Suffix + ".bmp");
    if (Wanted("login")) TakeLogin(Folder + "login" + Suffix + ".bmp");
    if (Wanted("progress"))
        if (const int Status = RunProgress(Folder + "progress" + Suffix + ".bmp")) return Status;

    const std::vector<std::string> Found = MisfitsOfEveryWindow();
    for (const auto& Misfit : Found) Say("at " + std::to_string(Screen) + " dpi, " + Misfit);
    return Found.empty() ? 0 : 1;
}
