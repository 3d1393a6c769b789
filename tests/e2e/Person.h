// What a person does with another program's windows, done from the test's
// own process: find a window by its caption, read what it says, type into
// its fields, press its buttons (real ones, and image buttons by their place
// on the form), answer its message boxes, and take its picture. Every wait
// polls with a deadline. Texts of the system are wide; the test's are UTF-8.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <oleacc.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "classlib/Encoding.h"
#include "RealInput.h"
#include "classlib/Handles.h"

namespace dk::e2e {

using test::KeyInput;
using test::SendClicksAt;
using test::SendKey;
using test::SendText;

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

// Calls Probe every 50 ms until it gives a value that tests true, or the
// time is up; returns the last value it gave.
template <class F>
auto PollFor(F Probe, std::chrono::milliseconds Limit = 30s) -> decltype(Probe())
{
    const auto Deadline = TClock::now() + Limit;
    for (;;) {
        auto Value = Probe();
        if (Value || TClock::now() >= Deadline) return Value;
        Sleep(50);
    }
}

// ---- Reading windows ----------------------------------------------------------

inline std::wstring ClassOf(HWND Window)
{
    wchar_t Name[64] = {};
    GetClassNameW(Window, Name, 64);
    return Name;
}

inline DWORD ProcessOf(HWND Window)
{
    DWORD Process = 0;
    GetWindowThreadProcessId(Window, &Process);
    return Process;
}

// The text of a window of any process, asked of the window itself (an edit
// field keeps its text where GetWindowText of another process does not look).
inline std::wstring TextOf(HWND Window)
{
    DWORD_PTR Length = 0;
    if (!SendMessageTimeoutW(Window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &Length)) return {};
    std::wstring Text(Length + 1, L'\0');
    DWORD_PTR Copied = 0;
    if (!SendMessageTimeoutW(Window, WM_GETTEXT, Text.size(), reinterpret_cast<LPARAM>(Text.data()), SMTO_ABORTIFHUNG,
                             5000, &Copied))
        return {};
    Text.resize(std::min<size_t>(Copied, Length));
    return Text;
}

inline std::string Utf8TextOf(HWND Window) { return Utf8Text(TextOf(Window)); }

// Sends a message whose data needs no carrying across processes (numbers,
// or addresses in the program's own memory) and gives its answer; -1 when
// the window's thread does not answer.
inline LRESULT Ask(HWND Window, UINT Message, WPARAM W = 0, LPARAM L = 0)
{
    DWORD_PTR Result = 0;
    if (!SendMessageTimeoutW(Window, Message, W, L, SMTO_ABORTIFHUNG, 10000, &Result)) return -1;
    return LRESULT(Result);
}

// The visible top-level windows of this caption (and class, and process,
// where given), in the system's order.
inline std::vector<HWND> TopWindows(const std::wstring& Caption, const wchar_t* Class = nullptr, DWORD Process = 0)
{
    struct TSearch {
        const std::wstring& Caption;
        const wchar_t* Class;
        DWORD Process;
        std::vector<HWND> Found;
        static BOOL CALLBACK Visit(HWND Window, LPARAM Param)
        {
            auto& S = *reinterpret_cast<TSearch*>(Param);
            if (!IsWindowVisible(Window)) return TRUE;
            if (S.Process && ProcessOf(Window) != S.Process) return TRUE;
            if (S.Class && ClassOf(Window) != S.Class) return TRUE;
            wchar_t Text[256] = {};
            GetWindowTextW(Window, Text, 256);
            if (S.Caption == Text) S.Found.push_back(Window);
            return TRUE;
        }
    } Search{Caption, Class, Process, {}};
    EnumWindows(&TSearch::Visit, reinterpret_cast<LPARAM>(&Search));
    return Search.Found;
}

// A visible top-level window of this caption that is not a dialog box (the
// program's message boxes have its name as their caption too).
inline HWND FormWindow(const std::wstring& Caption, DWORD Process = 0)
{
    for (HWND Window : TopWindows(Caption, nullptr, Process))
        if (ClassOf(Window) != L"#32770") return Window;
    return nullptr;
}

// A visible dialog box of this caption shown by the process.
inline HWND DialogOf(DWORD Process, const std::wstring& Caption)
{
    const std::vector<HWND> Found = TopWindows(Caption, L"#32770", Process);
    return Found.empty() ? nullptr : Found.front();
}

inline HWND WaitForForm(const std::wstring& Caption, DWORD Process = 0, std::chrono::milliseconds Limit = 30s)
{
    return PollFor([&] { return FormWindow(Caption, Process); }, Limit);
}

// The visible descendants of a window of this class, top to bottom and
// then left to right as they stand on the screen.
inline std::vector<HWND> VisibleChildren(HWND Parent, const wchar_t* Class)
{
    struct TSearch {
        const wchar_t* Class;
        std::vector<HWND> Found;
        static BOOL CALLBACK Visit(HWND Window, LPARAM Param)
        {
            auto& S = *reinterpret_cast<TSearch*>(Param);
            if (IsWindowVisible(Window) && ClassOf(Window) == S.Class) S.Found.push_back(Window);
            return TRUE;
        }
    } Search{Class, {}};
    EnumChildWindows(Parent, &TSearch::Visit, reinterpret_cast<LPARAM>(&Search));
    std::stable_sort(Search.Found.begin(), Search.Found.end(), [](HWND A, HWND B) {
        RECT RA, RB;
        GetWindowRect(A, &RA);
        GetWindowRect(B, &RB);
        return RA.top != RB.top ? RA.top < RB.top : RA.left < RB.left;
    });
    return Search.Found;
}

// The one-line text fields of a window, top to bottom (memos are edit
// controls too, with several lines).
inline std::vector<HWND> TextFields(HWND Parent)
{
    std::vector<HWND> Fields;
    for (HWND Edit : VisibleChildren(Parent, L"Edit"))
        if (!(GetWindowLongPtrW(Edit, GWL_STYLE) & ES_MULTILINE)) Fields.push_back(Edit);
    return Fields;
}

// The texts of the visible memos of a window, top to bottom.
inline std::vector<std::string> MemoTexts(HWND Parent)
{
    std::vector<std::string> Texts;
    for (HWND Edit : VisibleChildren(Parent, L"Edit"))
        if (GetWindowLongPtrW(Edit, GWL_STYLE) & ES_MULTILINE) Texts.push_back(Utf8TextOf(Edit));
    return Texts;
}

// The visible button of a window whose caption is exactly this.
inline HWND ButtonOf(HWND Parent, const std::string& Caption)
{
    for (HWND Button : VisibleChildren(Parent, L"Button"))
        if (Utf8TextOf(Button) == Caption) return Button;
    return nullptr;
}

// Whether a person could use the control: it is shown and neither it nor a
// window it sits in is disabled.
inline bool Usable(HWND Control)
{
    if (!IsWindowVisible(Control)) return false;
    for (HWND W = Control; W; W = (GetWindowLongPtrW(W, GWL_STYLE) & WS_CHILD) ? GetParent(W) : nullptr)
        if (!IsWindowEnabled(W)) return false;
    return true;
}

// ---- Whether a person can read it all ------------------------------------------------

// The visible labels of a window (static controls with a text) that stand
// over one another, each pair as "A" / "B": one hides part of the other.
inline std::vector<std::string> OverlappingLabels(HWND Window)
{
    struct TLabel {
        std::string Text;
        RECT Place;  // on the window's client area
        std::string Described() const
        {
            return "\"" + Text + "\" at x " + std::to_string(Place.left) + ".." + std::to_string(Place.right) + ", y " +
                   std::to_string(Place.top) + ".." + std::to_string(Place.bottom);
        }
    };
    std::vector<TLabel> Labels;
    for (HWND Static : VisibleChildren(Window, L"Static")) {
        TLabel Label{Utf8TextOf(Static), {}};
        GetWindowRect(Static, &Label.Place);
        MapWindowPoints(nullptr, Window, reinterpret_cast<POINT*>(&Label.Place), 2);
        if (!Label.Text.empty()) Labels.push_back(Label);
    }
    std::vector<std::string> Pairs;
    for (size_t I = 0; I < Labels.size(); ++I)
        for (size_t J = I + 1; J < Labels.size(); ++J) {
            RECT Common;
            if (IntersectRect(&Common, &Labels[I].Place, &Labels[J].Place))
                Pairs.push_back(Labels[I].Described() + " / " + Labels[J].Described());
        }
    return Pairs;
}

// The memos of a window whose text runs on below what they show (lines
// wrapped included), by the first words of their text.
inline std::vector<std::string> MemosCutShort(HWND Window)
{
    std::vector<std::string> Cut;
    for (HWND Memo : VisibleChildren(Window, L"Edit")) {
        if (!(GetWindowLongPtrW(Memo, GWL_STYLE) & ES_MULTILINE)) continue;
        std::wstring Text = TextOf(Memo);
        while (!Text.empty() && (Text.back() == L'\r' || Text.back() == L'\n')) Text.pop_back();
        if (Text.empty()) continue;
        // Where the first and the last character stand, and on which lines.
        const auto TopOf = [&](size_t Index) { return int(short(HIWORD(Ask(Memo, EM_POSFROMCHAR, Index)))); };
        const size_t Last = Text.size() - 1;
        const LRESULT LastLine = Ask(Memo, EM_LINEFROMCHAR, Last);
        if (LastLine < 1) continue;
        const int LineHeight = (TopOf(Last) - TopOf(0)) / int(LastLine);
        RECT Client;
        GetClientRect(Memo, &Client);
        if (Ask(Memo, EM_GETFIRSTVISIBLELINE) != 0 || TopOf(Last) + LineHeight > Client.bottom)
            Cut.push_back("\"" + Utf8Text(Text.substr(0, 30)) + "...\": " + std::to_string(LastLine + 1) + " lines, " +
                          std::to_string(LineHeight > 0 ? Client.bottom / LineHeight : 0) + " in sight");
    }
    return Cut;
}

// ---- Acting on windows ----------------------------------------------------------

// ---- The keyboard --------------------------------------------------------------------
//
// Keys go through the system's input queue, as a keyboard gives them: they
// reach whatever has the focus in the window in front, never a control
// that the test chose. A window that opens without the focus where a
// person types first is a fault that these find.

// Brings the window's top-level window in front, as a person's click on
// its caption does, and waits until it is.
inline bool InFront(HWND Window)
{
    const HWND Root = GetAncestor(Window, GA_ROOT);
    if (GetForegroundWindow() != Root) SetForegroundWindow(Root);
    return PollFor([&] { return GetForegroundWindow() == Root; }, 10s);
}

// The window that has the keyboard focus in the window's thread.
inline HWND FocusOf(HWND Window)
{
    GUITHREADINFO Info{};
    Info.cbSize = sizeof Info;
    return GetGUIThreadInfo(GetWindowThreadProcessId(Window, nullptr), &Info) ? Info.hwndFocus : nullptr;
}

// Types the text with the window of Field in front, one character after
// the other, and waits until Field shows it in place of its selection (or
// after what it held): false when the focus is not in Field, where a
// person's keys would go elsewhere.
inline bool Type(HWND Field, const std::string& Text)
{
    if (!InFront(Field) || !PollFor([&] { return FocusOf(Field) == Field; }, 10s)) return false;
    std::wstring Before = TextOf(Field);
    const std::wstring Wide = WideText(Text);
    // Start and end of the selection, for texts below 64 K characters.
    const LRESULT Selection = SendMessageW(Field, EM_GETSEL, 0, 0);
    const size_t From = LOWORD(Selection), To = HIWORD(Selection);
    if (From < To && To <= Before.size()) Before.erase(From, To - From);
    SendText(Wide);
    return PollFor([&] { return TextOf(Field) == Before + Wide; }, 10s);
}

// A key pressed and released with the window in front. The caller waits
// for what the key does.
inline void PressKey(HWND Window, WORD Key)
{
    InFront(Window);
    SendKey(Key);
}

// Types the text into each field in turn, Tab between them, as a person
// fills a form whose first field has the focus.
inline bool TypeInto(const std::vector<HWND>& Fields, const std::string& Text)
{
    for (size_t i = 0; i < Fields.size(); ++i) {
        if (i > 0) {
            PressKey(Fields[i], VK_TAB);
            if (!PollFor([&] { return FocusOf(Fields[i]) == Fields[i]; }, 10s)) return false;
        }
        if (!Type(Fields[i], Text)) return false;
    }
    return true;
}

// A click of the left mouse button at a point of the window's client area,
// as a person gives it: the window's top-level window in front, the mouse
// moved there, then pressed and released through the system's input queue.
// Whatever stands at that point gets it, as it would get a person's click.
inline void ClickAt(HWND Window, int X, int Y)
{
    InFront(Window);
    SendClicksAt(Window, X, Y);
}

// Where a person's input would go now, for the message of a test whose
// click or key did nothing: the window in front, the one under the mouse,
// the one that holds the mouse, and whether Window takes input at all.
inline std::string InputState(HWND Window)
{
    auto Name = [](HWND W) {
        if (!W) return std::string("none");
        return Utf8Text(ClassOf(W)) + " \"" + Utf8TextOf(W) + "\"";
    };
    POINT Cursor{};
    GetCursorPos(&Cursor);
    GUITHREADINFO Info{};
    Info.cbSize = sizeof Info;
    GetGUIThreadInfo(GetWindowThreadProcessId(Window, nullptr), &Info);
    POINT InWindow = Cursor;
    ScreenToClient(Window, &InWindow);
    return "in front: " + Name(GetForegroundWindow()) + "; under the mouse at (" + std::to_string(InWindow.x) +
           ", " + std::to_string(InWindow.y) + ") of the window: " + Name(WindowFromPoint(Cursor)) +
           "; holding the mouse: " + Name(Info.hwndCapture) + "; active in its thread: " + Name(Info.hwndActive) +
           (IsWindowEnabled(Window) ? "; enabled" : "; disabled");
}

// A click into the middle of a control, as a person moves the focus there.
inline void ClickInto(HWND Control)
{
    RECT R{};
    GetClientRect(Control, &R);
    ClickAt(Control, R.right / 2, R.bottom / 2);
}

// Presses a real button: a click into its middle. The caller waits for
// what the press does (it may open a modal box).
inline void Press(HWND Button) { ClickInto(Button); }

// Empties the field as a person does: a click into it unless the keys
// already go there, then End, Shift+Home and Delete through the input
// queue. False when the keys do not reach the field.
inline bool Clear(HWND Field)
{
    if (!InFront(Field)) return false;
    if (FocusOf(Field) != Field) {
        ClickInto(Field);
        if (!PollFor([&] { return FocusOf(Field) == Field; }, 10s)) return false;
    }
    INPUT Keys[] = {KeyInput(VK_END, 0, KEYEVENTF_EXTENDEDKEY),
                    KeyInput(VK_END, 0, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP),
                    KeyInput(VK_SHIFT, 0, 0),
                    KeyInput(VK_HOME, 0, KEYEVENTF_EXTENDEDKEY),
                    KeyInput(VK_HOME, 0, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP),
                    KeyInput(VK_SHIFT, 0, KEYEVENTF_KEYUP),
                    KeyInput(VK_DELETE, 0, KEYEVENTF_EXTENDEDKEY),
                    KeyInput(VK_DELETE, 0, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP)};
    SendInput(UINT(std::size(Keys)), Keys, sizeof(INPUT));
    return PollFor([&] { return TextOf(Field).empty(); }, 10s);
}

// Empties each field in turn and clicks back into the first, where a
// person then starts to type.
inline bool ClearAll(const std::vector<HWND>& Fields)
{
    for (HWND Field : Fields)
        if (!Clear(Field)) return false;
    if (Fields.empty() || FocusOf(Fields[0]) == Fields[0]) return true;
    ClickInto(Fields[0]);
    return PollFor([&] { return FocusOf(Fields[0]) == Fields[0]; }, 10s);
}

// Where a drawn button (one without a window of its own) stands on its form.
struct TPlace {
    int Left, Top, Width = 90, Height = 30;
};

inline void ClickAt(HWND Form, const TPlace& Button)
{
    ClickAt(Form, Button.Left + Button.Width / 2, Button.Top + Button.Height / 2);
}

// The drawn buttons, by their place on their form's client area.
inline const TPlace LoginOk{24, 120}, LoginCancel{127, 120}, LoginHelp{230, 120};
inline const TPlace MainAdd{12, 50}, MainDecrypt{12, 89}, MainSettings{12, 128}, MainHelp{12, 167};
inline const TPlace MainAddFolder{12, 206};
inline const TPlace ProgressCancel{120, 100};


// What a screen reader finds in a window's client area, asked from this
// process as such a tool asks: the child windows it names, then each
// element (a drawn button) as "name, role, state". Needs COM on this thread.
struct TReaderView {
    std::vector<HWND> Windows;
    std::vector<std::string> Elements;
};

inline TReaderView ReaderView(HWND Window)
{
    TReaderView View;
    TComPtr<IAccessible> Object;
    if (FAILED(AccessibleObjectFromWindow(Window, DWORD(OBJID_CLIENT), __uuidof(IAccessible), Object.PutVoid())) ||
        !Object)
        return View;
    LONG Count = 0;
    if (FAILED(Object->get_accChildCount(&Count)) || Count <= 0) return View;
    std::vector<VARIANT> Items(static_cast<size_t>(Count));
    LONG Got = 0;
    if (FAILED(AccessibleChildren(Object.Get(), 0, Count, Items.data(), &Got))) return View;
    for (LONG i = 0; i < Got; ++i) {
        VARIANT& Item = Items[size_t(i)];
        if (V_VT(&Item) == VT_DISPATCH && V_DISPATCH(&Item)) {
            TComPtr<IAccessible> Child;
            HWND Of = nullptr;
            if (SUCCEEDED(V_DISPATCH(&Item)->QueryInterface(__uuidof(IAccessible), Child.PutVoid())) &&
                SUCCEEDED(WindowFromAccessibleObject(Child.Get(), &Of)))
                View.Windows.push_back(Of);
        } else if (V_VT(&Item) == VT_I4) {
            BSTR Name = nullptr;
            Object->get_accName(Item, &Name);
            VARIANT Role, State;
            VariantInit(&Role);
            VariantInit(&State);
            Object->get_accRole(Item, &Role);
            Object->get_accState(Item, &State);
            View.Elements.push_back(Utf8Text(std::wstring(Name ? Name : L"")) + ", " +
                                    std::to_string(V_VT(&Role) == VT_I4 ? V_I4(&Role) : -1) + ", " +
                                    std::to_string(V_VT(&State) == VT_I4 ? V_I4(&State) : -1));
            SysFreeString(Name);
        }
        VariantClear(&Item);
    }
    return View;
}

// Waits until the window's thread has handled what was sent before.
inline void Settle(HWND Window)
{
    DWORD_PTR Ignored = 0;
    SendMessageTimeoutW(Window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, &Ignored);
}

// ---- Message boxes ----------------------------------------------------------------

struct TBox {
    HWND Window = nullptr;
    std::string Text;
    explicit operator bool() const { return Window != nullptr; }
};

// The message box of this caption now shown by the process: its text is
// what its static controls say (the icon is a static control without text).
// A box whose text cannot be read yet counts as not there: asking another
// process for a text gives nothing when its thread does not answer in time,
// as on a loaded machine, and every box of the program has a text.
inline TBox MessageBoxOf(DWORD Process, const std::wstring& Caption)
{
    for (HWND Box : TopWindows(Caption, L"#32770", Process)) {
        TBox Found{Box, {}};
        for (HWND Static : VisibleChildren(Box, L"Static")) {
            const std::string Text = Utf8TextOf(Static);
            if (Text.empty()) continue;
            if (!Found.Text.empty()) Found.Text += "\n";
            Found.Text += Text;
        }
        if (!Found.Text.empty()) return Found;
    }
    return {};
}

inline TBox WaitForMessageBox(DWORD Process, const std::wstring& Caption = L"Dorva Kess",
                              std::chrono::milliseconds Limit = 30s)
{
    return PollFor([&] { return MessageBoxOf(Process, Caption); }, Limit);
}

// Presses the box's OK and waits until it is gone.
inline bool AnswerOk(HWND Box)
{
    PostMessageW(Box, WM_COMMAND, IDOK, 0);
    return PollFor([&] { return !IsWindow(Box) || !IsWindowVisible(Box); }, 10s);
}

// ---- Memory in the program's process ------------------------------------------------
//
// Messages of the common controls that carry pointers are not carried
// across processes: their structures must stand in the program's memory.

class TRemoteMemory {
public:
    TRemoteMemory(HWND Window, size_t Size) : FSize(Size)
    {
        FProcess = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, ProcessOf(Window));
        if (FProcess) FAddress = VirtualAllocEx(FProcess, nullptr, Size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    }
    ~TRemoteMemory()
    {
        if (FAddress) VirtualFreeEx(FProcess, FAddress, 0, MEM_RELEASE);
        if (FProcess) CloseHandle(FProcess);
    }
    TRemoteMemory(const TRemoteMemory&) = delete;
    TRemoteMemory& operator=(const TRemoteMemory&) = delete;

    explicit operator bool() const { return FAddress != nullptr; }
    // An address in the program's memory.
    void* At(size_t Offset) const { return static_cast<char*>(FAddress) + Offset; }
    bool Write(size_t Offset, const void* Data, size_t Size) const
    {
        SIZE_T Done = 0;
        return Offset + Size <= FSize && WriteProcessMemory(FProcess, At(Offset), Data, Size, &Done) && Done == Size;
    }
    bool Read(size_t Offset, void* Data, size_t Size) const
    {
        SIZE_T Done = 0;
        return Offset + Size <= FSize && ReadProcessMemory(FProcess, At(Offset), Data, Size, &Done) && Done == Size;
    }

private:
    HANDLE FProcess = nullptr;
    void* FAddress = nullptr;
    size_t FSize;
};

// The rows of a list view as the person reads them: each row's texts in
// the given number of columns.
inline std::vector<std::vector<std::string>> ListRows(HWND List, int Columns)
{
    std::vector<std::vector<std::string>> Rows;
    const LRESULT Count = Ask(List, LVM_GETITEMCOUNT);
    constexpr int Chars = 1024;
    TRemoteMemory Memory(List, sizeof(LVITEMW) + Chars * sizeof(wchar_t));
    if (!Memory || Count < 0) return Rows;
    for (int Row = 0; Row < Count; ++Row) {
        std::vector<std::string> Texts;
        for (int Column = 0; Column < Columns; ++Column) {
            LVITEMW Item{};
            Item.iSubItem = Column;
            Item.pszText = static_cast<LPWSTR>(Memory.At(sizeof(LVITEMW)));
            Item.cchTextMax = Chars;
            Memory.Write(0, &Item, sizeof Item);
            const LRESULT Length = Ask(List, LVM_GETITEMTEXTW, WPARAM(Row), LPARAM(Memory.At(0)));
            std::wstring Text(size_t(std::max<LRESULT>(Length, 0)), L'\0');
            if (Length > 0) Memory.Read(sizeof(LVITEMW), Text.data(), size_t(Length) * sizeof(wchar_t));
            Texts.push_back(Utf8Text(Text));
        }
        Rows.push_back(std::move(Texts));
    }
    return Rows;
}

// Selects every row of a list view.
inline bool SelectAllRows(HWND List)
{
    TRemoteMemory Memory(List, sizeof(LVITEMW));
    LVITEMW Item{};
    Item.stateMask = LVIS_SELECTED;
    Item.state = LVIS_SELECTED;
    if (!Memory || !Memory.Write(0, &Item, sizeof Item)) return false;
    Ask(List, LVM_SETITEMSTATE, WPARAM(-1), LPARAM(Memory.At(0)));
    return Ask(List, LVM_GETSELECTEDCOUNT) == Ask(List, LVM_GETITEMCOUNT);
}

// Clicks the tab of a tab control at its place.
inline bool ClickTab(HWND Tabs, int Index)
{
    TRemoteMemory Memory(Tabs, sizeof(RECT));
    RECT Place{};
    if (!Memory || Ask(Tabs, TCM_GETITEMRECT, WPARAM(Index), LPARAM(Memory.At(0))) <= 0 ||
        !Memory.Read(0, &Place, sizeof Place))
        return false;
    ClickAt(Tabs, (Place.left + Place.right) / 2, (Place.top + Place.bottom) / 2);
    return PollFor([&] { return Ask(Tabs, TCM_GETCURSEL) == Index; }, 10s);
}

// ---- Pictures ----------------------------------------------------------------------

// What the screen shows where the window stands, frame included, as 24-bit
// rows from the bottom up (the .bmp order); empty when it cannot be read.
struct TPicture {
    int Width = 0, Height = 0;
    std::string Bits;
};

inline TPicture ScreenPicture(HWND Window)
{
    TPicture Picture;
    RECT R;
    if (!GetWindowRect(Window, &R)) return Picture;
    Picture.Width = R.right - R.left;
    Picture.Height = R.bottom - R.top;
    if (Picture.Width <= 0 || Picture.Height <= 0) return {};
    BITMAPINFO Info{};
    Info.bmiHeader.biSize = sizeof Info.bmiHeader;
    Info.bmiHeader.biWidth = Picture.Width;
    Info.bmiHeader.biHeight = Picture.Height;
    Info.bmiHeader.biPlanes = 1;
    Info.bmiHeader.biBitCount = 24;
    Info.bmiHeader.biCompression = BI_RGB;
    HDC Screen = GetDC(nullptr);
    HDC Memory = CreateCompatibleDC(Screen);
    void* Bits = nullptr;
    HBITMAP Bitmap = CreateDIBSection(Screen, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
    if (Bitmap && Memory) {
        HGDIOBJ Old = SelectObject(Memory, Bitmap);
        if (BitBlt(Memory, 0, 0, Picture.Width, Picture.Height, Screen, R.left, R.top, SRCCOPY)) {
            GdiFlush();
            const size_t Stride = (size_t(Picture.Width) * 3 + 3) & ~size_t(3);
            Picture.Bits.assign(static_cast<const char*>(Bits), Stride * size_t(Picture.Height));
        }
        SelectObject(Memory, Old);
    }
    if (Bitmap) DeleteObject(Bitmap);
    if (Memory) DeleteDC(Memory);
    ReleaseDC(nullptr, Screen);
    if (Picture.Bits.empty()) return {};
    return Picture;
}

// Saves the window's picture as a .bmp file once it has been painted anew
// and then stayed the same for half a second (fades ended), or as it is
// when Still has passed; false when none could be taken.
inline bool SaveWindowPicture(HWND Window, const std::string& Path, std::chrono::milliseconds Still = 5s)
{
    // A window just shown may not have painted yet: have it paint now.
    RedrawWindow(Window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Settle(Window);
    TPicture Last = ScreenPicture(Window);
    auto SameSince = TClock::now();
    PollFor(
        [&] {
            TPicture Now = ScreenPicture(Window);
            if (Now.Bits.empty() || Now.Width != Last.Width || Now.Height != Last.Height || Now.Bits != Last.Bits)
                SameSince = TClock::now();
            Last = std::move(Now);
            return TClock::now() - SameSince >= 500ms;
        },
        Still);
    if (Last.Bits.empty()) return false;
    BITMAPFILEHEADER File{};
    BITMAPINFOHEADER Header{};
    Header.biSize = sizeof Header;
    Header.biWidth = Last.Width;
    Header.biHeight = Last.Height;
    Header.biPlanes = 1;
    Header.biBitCount = 24;
    Header.biCompression = BI_RGB;
    Header.biSizeImage = DWORD(Last.Bits.size());
    File.bfType = 0x4D42;  // "BM"
    File.bfOffBits = sizeof File + sizeof Header;
    File.bfSize = DWORD(File.bfOffBits + Last.Bits.size());
    std::ofstream Out(std::filesystem::path(WideText(Path)), std::ios::binary | std::ios::trunc);
    Out.write(reinterpret_cast<const char*>(&File), sizeof File);
    Out.write(reinterpret_cast<const char*>(&Header), sizeof Header);
    Out.write(Last.Bits.data(), std::streamsize(Last.Bits.size()));
    return bool(Out);
}

}  // namespace dk::e2e
