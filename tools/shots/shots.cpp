// Pictures of the program's windows for the documentation, taken in every
// test run (shots.sh): the main window with a few files in the safe, the
// progress window in the middle of a long file, the login, the wizard and
// the settings.
//
//   shots --out DIR [--pictures main,progress,login,wizard,settings,staged]
//         [--suffix TEXT] [--dpi N] [--contrast]
//
// writes DIR\main.bmp, DIR\progress.bmp and so on (those asked for, main
// and progress unless told; TEXT after each name; "staged" is the progress
// window with its texts set, without a batch). Every run also looks at all
// the program's windows at the display's DPI and again after each was told
// that it moved to a display of another (WM_DPICHANGED, as Windows sends it):
// each control must stand where its design puts it scaled to the DPI (each
// edge within one pixel), each text must fit its control and each control
// its window, and the version in the main window's corner must show. The
// faults are listed and the run ends with status 1 (after the pictures, to
// look at). With --dpi, a display of another resolution than N is an error:
// the pictures would not show what they are named for.
//
// With --contrast the system's colours become a contrast theme's (and the
// windows are told, as Windows tells them): pictures named -contrast, and a
// check that the drawn buttons show the system's button text on its button
// face; then the colours go back and the normal look must return.
//
// The progress window is taken by a second run of this program,
//   shots --progress FILE PICTURE EVENT
// which puts FILE, a large sparse file, into the safe and saves the window
// as PICTURE once the bar is about half-way (48 to 60 %), then sets EVENT. The
// first run then ends it (the file would take a while to finish) and deletes
// the file and the unfinished output.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The pixels of a part of the screen.
TBitmap ScreenPicture(const RECT& R)
{
    TBitmap Shot(R.right - R.left, R.bottom - R.top);
    const TWindowDC Screen = WindowDC(nullptr);
    BitBlt(Shot.DC(), 0, 0, Shot.Width(), Shot.Height(), Screen.Get(), R.left, R.top, SRCCOPY);
    GdiFlush();
    return Shot;
}

bool SamePixels(const TBitmap& A, const TBitmap& B)
{
    if (A.Width() != B.Width() || A.Height() != B.Height()) return false;
    for (int Y = 0; Y < A.Height(); ++Y)
        if (std::memcmp(A.ScanLine(Y), B.ScanLine(Y), size_t(3) * A.Width()) != 0) return false;
    return true;
}

// Has the window paint itself, frame included, then saves its picture once
// the screen shows it: Wine hands what a window drew to the display a
// little later, so the screen is looked at until two looks agree (for up
// to five seconds).
void SavePainted(HWND Window, const std::string& Path)
{
    RedrawWindow(Window, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT R;
    GetWindowRect(Window, &R);
    TBitmap Last = ScreenPicture(R);
    for (const DWORD Start = GetTickCount(); GetTickCount() - Start < 5000;) {
        PumpFor(100);
        TBitmap Now = ScreenPicture(R);
        const bool Settled = SamePixels(Now, Last);
        Last = std::move(Now);
        if (Settled) break;
    }
    Last.SaveToFile(Path);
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

// Shows the window, lets it settle and saves its picture.
void Take(TForm& Window, const std::string& Picture)
{
    Window.Show();
    PumpFor(600);
    SavePainted(Window.Handle(), Picture);
}

void TakeMain(const std::string& Picture) { Take(*MainWindow(), Picture); }

void TakeLogin(const std::string& Picture)
{
    auto Main = MainWindow();
    Main->Hide();
    Tpassform Login(Main.get());
    Take(Login, Picture);
}

void TakeWizard(const std::string& Picture)
{
    auto Main = MainWindow();
    Main->Hide();
    Tsetup Wizard(Main.get());
    Take(Wizard, Picture);
}

void TakeSettings(const std::string& Picture)
{
    auto Main = MainWindow();
    Tsett Settings(*Main, *Main);
    Settings.Label2.SetCaption("Version " DK_VERSION);
    Take(Settings, Picture);
}

// The progress window with the texts of a long file's batch, shown without
// a batch (a display of another DPI has no room for the real one's 3 GiB).
void Stage(Tburner& Progress)
{
    Progress.Label1.SetCaption("File: Family videos 2025.mkv");
    Progress.Label2.SetCaption("Folder: C:\\Users\\anna\\Videos\\");
    Progress.Label3.SetCaption("File 2 of 3 · 1.6 GB of 3.4 GB · about 40 seconds left");
    Progress.ProgressBar1.SetPosition(54);
}

void TakeStaged(const std::string& Picture)
{
    auto Main = MainWindow();
    Main->burner->Show();
    Stage(*Main->burner);  // after the window's own start (an empty bar)
    PumpFor(600);
    SavePainted(Main->burner->Handle(), Picture);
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

int ScreenDpi()
{
    const TWindowDC Screen = WindowDC(nullptr);
    return GetDeviceCaps(Screen.Get(), LOGPIXELSY);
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
        const TWinControl* Ours = TWinControl::FromHandle(Control);
        const int ControlDpi = Ours ? Ours->Dpi() : ScreenDpi();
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
                // The box and the gap after it. The system's box is as
                // large as on the primary display (Wine has one DPI for
                // all); Windows draws it for the window's.
                Needs.cx += MulDiv(GetSystemMetrics(SM_CXMENUCHECK), ControlDpi, ScreenDpi()) + 4;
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

// Each control's place on the display against its design place scaled to
// Dpi: every edge within one pixel. A windowed control is looked at where
// its window is; a windowless one where its window paints it.
std::vector<std::string> Misplaced(const std::string& Form, const TWinControl& Window, int Dpi)
{
    std::vector<std::string> Found;
    for (const TControl* Control : Window.Controls()) {
        const auto* Windowed = dynamic_cast<const TWinControl*>(Control);
        RECT Is = Control->PixelRect();
        if (Windowed) {
            GetWindowRect(Windowed->Handle(), &Is);
            MapWindowPoints(nullptr, Window.Handle(), reinterpret_cast<POINT*>(&Is), 2);
        }
        const RECT Design = Control->BoundsRect();
        const LONG Edges[4] = {Design.left, Design.top, Design.right, Design.bottom};
        const LONG Got[4] = {Is.left, Is.top, Is.right, Is.bottom};
        for (int i = 0; i < 4; ++i) {
            if (std::fabs(Got[i] - Edges[i] * double(Dpi) / DesignDpi) <= 1.0) continue;
            std::string Name = Windowed ? Utf8Text(ClassName(Windowed->Handle())) : "windowless";
            if (Windowed) Name += " \"" + Windowed->Caption() + "\"";
            Found.push_back(Form + ": " + Name + " designed at " + std::to_string(Design.left) + "," +
                            std::to_string(Design.top) + " to " + std::to_string(Design.right) + "," +
                            std::to_string(Design.bottom) + " stands at " + std::to_string(Is.left) + "," +
                            std::to_string(Is.top) + " to " + std::to_string(Is.right) + "," +
                            std::to_string(Is.bottom) + " at " + std::to_string(Dpi) + " dpi");
            break;
        }
        if (Windowed) {
            for (auto& Fault : Misplaced(Form, *Windowed, Dpi)) Found.push_back(std::move(Fault));
        }
    }
    return Found;
}

int Lightness(TColor C) { return (GetRValue(C) + GetGValue(C) + GetBValue(C)) / 3; }

// Paints the window, then looks at the screen until Seen says that what
// it shows is there, for up to five seconds: Wine hands what a window drew
// to the display a little later. False when it never was.
bool SeenOnScreen(HWND Window, const std::function<bool()>& Seen)
{
    const DWORD Start = GetTickCount();
    RedrawWindow(Window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    while (!Seen()) {
        if (GetTickCount() - Start > 5000) return false;
        PumpFor(50);
    }
    return true;
}

// The version in the main window's corner is light text drawn over the dark
// band: its rectangle must hold both (not a box of one colour, nor the band
// without the text).
std::vector<std::string> VersionUnseen(Tmain& Main, int Dpi)
{
    int Light = 0, Dark = 0, All = 0;
    const auto Seen = [&] {
        RECT R;
        GetWindowRect(Main.Label1.Handle(), &R);
        const TBitmap Shot = ScreenPicture(R);
        Light = Dark = 0;
        All = Shot.Width() * Shot.Height();
        for (int Y = 0; Y < Shot.Height(); ++Y)
            for (int X = 0; X < Shot.Width(); ++X) {
                const int L = Lightness(Shot.Pixel(X, Y));
                Light += L >= 150;
                Dark += L <= 110;
            }
        return Light >= All / 50 && Dark >= All / 4;
    };
    if (SeenOnScreen(Main.Handle(), Seen)) return {};
    return {"main: the version label at " + std::to_string(Dpi) + " dpi shows " + std::to_string(Light) +
            " light and " + std::to_string(Dark) + " dark pixels of " + std::to_string(All) +
            ": its text over the band is not seen"};
}

// The place Windows suggests to a per-monitor (v2) window that moves to a
// display of NewDpi: where it stands, at the size that the window itself
// gives when asked (WM_GETDPISCALEDSIZE), or else its size scaled.
RECT Suggested(HWND Window, int OldDpi, int NewDpi)
{
    constexpr UINT GetDpiScaledSize = 0x02E4;  // WM_GETDPISCALEDSIZE
    RECT R;
    GetWindowRect(Window, &R);
    SIZE Size{MulDiv(R.right - R.left, NewDpi, OldDpi), MulDiv(R.bottom - R.top, NewDpi, OldDpi)};
    SIZE Asked{};
    if (SendMessageW(Window, GetDpiScaledSize, WPARAM(NewDpi), reinterpret_cast<LPARAM>(&Asked))) Size = Asked;
    return RECT{R.left, R.top, R.left + Size.cx, R.top + Size.cy};
}

// Every window of the program as it opens, with the texts it shows then:
// at the display's DPI, then told that it moved to each of Others.
std::vector<std::string> FaultsOfEveryWindow(int Screen, std::initializer_list<int> Others)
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
    const std::pair<const char*, TForm*> Windows[] = {
        {"main", Main.get()}, {"login", &Login}, {"wizard", &Wizard}, {"settings", &Settings}, {"progress", Main->burner.get()}};
    std::vector<std::string> Found;
    const auto Look = [&](int Dpi) {
        for (const auto& [Name, Window] : Windows) {
            for (auto& Fault : Misfits(Name, Window->Handle())) Found.push_back(std::move(Fault));
            for (auto& Fault : Misplaced(Name, *Window, Dpi)) Found.push_back(std::move(Fault));
        }
        for (auto& Fault : VersionUnseen(*Main, Dpi)) Found.push_back(std::move(Fault));
    };
    Look(Screen);
    int Dpi = Screen;
    for (const int Other : Others) {
        for (const auto& [Name, Window] : Windows) {
            RECT Place = Suggested(Window->Handle(), Dpi, Other);
            SendMessageW(Window->Handle(), WM_DPICHANGED, MAKEWPARAM(Other, Other), reinterpret_cast<LPARAM>(&Place));
        }
        Dpi = Other;
        PumpFor(200);
        Look(Dpi);

    }
    return Found;
}

// ---- A contrast theme ------------------------------------------------------

// The colours of a contrast theme (black, as Windows' "High Contrast
// Black"), set for the whole system as the theme sets them.
constexpr int ContrastElements[] = {COLOR_BTNFACE,   COLOR_BTNTEXT,       COLOR_WINDOW, COLOR_WINDOWTEXT,
                                    COLOR_HIGHLIGHT, COLOR_HIGHLIGHTTEXT, COLOR_GRAYTEXT, COLOR_INFOBK,
                                    COLOR_INFOTEXT};
constexpr COLORREF ContrastColors[] = {RGB(0, 0, 0),      RGB(255, 255, 255), RGB(0, 0, 0),     RGB(255, 255, 255),
                                       RGB(26, 235, 255), RGB(0, 0, 0),       RGB(63, 242, 63), RGB(0, 0, 0),
                                       RGB(255, 255, 255)};
constexpr int ContrastCount = int(std::size(ContrastElements));

// Turns the theme on or off as Windows does: the colours, then the news.
void SetContrast(bool On, const COLORREF* Normal, std::initializer_list<HWND> Windows)
{
    SetHighContrastForTesting(On);
    SetSysColors(ContrastCount, ContrastElements, On ? ContrastColors : Normal);
    for (HWND Window : Windows) {
        SendMessageW(Window, WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, 0);
        SendMessageW(Window, WM_SYSCOLORCHANGE, 0, 0);
        RedrawWindow(Window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
    }
}

// The share, in percent, of a drawn button's pixels that are Face, and
// whether any is Text.
struct TButtonLook {
    int FacePercent = 0;
    bool HasText = false;
};

TButtonLook LookOf(const TWinControl& Window, const TControl& Button, COLORREF Face, COLORREF Text)
{
    RECT R = Button.PixelRect();
    MapWindowPoints(Window.Handle(), nullptr, reinterpret_cast<POINT*>(&R), 2);
    const TBitmap Shot = ScreenPicture(R);
    int Faces = 0;
    bool HasText = false;
    for (int Y = 0; Y < Shot.Height(); ++Y)
        for (int X = 0; X < Shot.Width(); ++X) {
            const COLORREF C = Shot.Pixel(X, Y);
            Faces += C == Face;
            HasText = HasText || C == Text;
        }
    return TButtonLook{Faces * 100 / std::max(1, Shot.Width() * Shot.Height()), HasText};
}

// The pictures in a contrast theme and the look of the drawn buttons: the
// system's text on the system's face; then back to normal.
std::vector<std::string> TakeContrast(const std::string& Folder, const std::string& Suffix)
{
    COLORREF Normal[ContrastCount];
    for (int i = 0; i < ContrastCount; ++i) Normal[i] = GetSysColor(ContrastElements[i]);
    auto Main = MainWindow();
    Tpassform Login(Main.get());
    PumpFor(300);
    std::vector<std::string> Found;
    SetContrast(true, Normal, {Main->Handle(), Login.Handle()});
    const COLORREF Face = GetSysColor(COLOR_BTNFACE), Text = GetSysColor(COLOR_BTNTEXT);
    // Each window on its own, in front.
    const auto Check = [&](const char* Name, TForm& Window, std::initializer_list<const TControl*> Buttons) {
        for (const TControl* Button : Buttons) {
            TButtonLook Look;
            const auto Seen = [&] {
                Look = LookOf(Window, *Button, Face, Text);
                return Look.FacePercent >= 50 && Look.HasText;
            };
            if (!SeenOnScreen(Window.Handle(), Seen))
                Found.push_back(std::string(Name) + ": in a contrast theme a drawn button is " +
                                std::to_string(Look.FacePercent) + " % the system's button face" +
                                (Look.HasText ? "" : " and shows no pixel of the system's button text"));
        }
        SavePainted(Window.Handle(), Folder + Name + "-contrast" + Suffix + ".bmp");
    };
    Check("main", *Main, {&Main->addbutton, &Main->decryptbutton, &Main->settbutton, &Main->helpbutton});
    Login.Show();
    Check("login", Login, {&Login.OkButton, &Login.CancelButton, &Login.HelpButton});
    Login.Hide();
    SetContrast(false, Normal, {Main->Handle(), Login.Handle()});
    const auto Normally = [&] {
        return LookOf(*Main, Main->addbutton, ContrastColors[0], ContrastColors[1]).FacePercent == 0;
    };
    if (!SeenOnScreen(Main->Handle(), Normally))
        Found.push_back("main: the theme turned off, a drawn button keeps the theme's face");
    return Found;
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
    bool Contrast = false, Understood = true;
    for (size_t i = 1; Understood && i < Args.size(); ++i) {
        const std::string& Option = Args[i];
        if (Option == "--contrast") {
            Contrast = true;
            continue;
        }
        if (i + 1 >= Args.size()) {
            Understood = false;
            break;
        }
        const std::string& Value = Args[++i];
        if (Option == "--out") Folder = Value;
        else if (Option == "--pictures") Pictures = Value;
        else if (Option == "--suffix") Suffix = Value;
        else if (Option == "--dpi") Dpi = std::atoi(Value.c_str());
        else Understood = false;
    }
    if (!Understood || Folder.empty()) {
        std::fputs("usage: shots --out DIR [--pictures main,progress,login,wizard,settings,staged] [--suffix TEXT] "
                   "[--dpi N] [--contrast]\n",
                   stderr);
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
    if (Wanted("wizard")) TakeWizard(Folder + "wizard" + Suffix + ".bmp");
    if (Wanted("settings")) TakeSettings(Folder + "settings" + Suffix + ".bmp");
    if (Wanted("staged")) TakeStaged(Folder + "progress" + Suffix + ".bmp");
    if (Wanted("progress"))
        if (const int Status = RunProgress(Folder + "progress" + Suffix + ".bmp")) return Status;

    // Then as if moved to a display of each other scale, and back.
    std::vector<std::string> Found = FaultsOfEveryWindow(Screen, {Screen == 192 ? 96 : 192, 120, Screen});
    if (Contrast)
        for (auto& Fault : TakeContrast(Folder, Suffix)) Found.push_back(std::move(Fault));
    for (const auto& Fault : Found) Say("at " + std::to_string(Screen) + " dpi, " + Fault);
    return Found.empty() ? 0 : 1;
}
