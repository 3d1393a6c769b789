#include "classlib/Forms.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <vector>

#include "classlib/Accessibility.h"
#include "classlib/Application.h"
#include "classlib/Encoding.h"
#include "classlib/Exceptions.h"

namespace dk {

namespace {
// WM_GETDPISCALEDSIZE, of Windows 10 (1703), which the headers for older
// systems do not name.
constexpr UINT GetDpiScaledSize = 0x02E4;
}  // namespace

TForm::TForm(TForm* Owner) : TWinControl(nullptr, {0, 0, 400, 300}), FOwner(Owner)
{
    FVisible = false;
    CreateHandle(nullptr, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT,
                 Owner ? Owner->Handle() : nullptr);
    FDpi = WindowDpi(Handle());
    SetFont(Font());  // for this DPI
    SyncPlace();
    SetIcons();
}

// The program's icon in the sizes of this display, set on the window itself:
// the small one for the caption and the taskbar, the large one for Alt+Tab.
void TForm::SetIcons()
{
    SendMessageW(Handle(), WM_SETICON, ICON_BIG,
                 reinterpret_cast<LPARAM>(ProgramIcon(SystemMetricForDpi(SM_CXICON, FDpi))));
    SendMessageW(Handle(), WM_SETICON, ICON_SMALL,
                 reinterpret_cast<LPARAM>(ProgramIcon(SystemMetricForDpi(SM_CXSMICON, FDpi))));
}

TForm::~TForm()
{
    if (Application().MainForm == this) Application().MainForm = nullptr;
}

void TForm::SetBorderStyle(TFormBorderStyle Style)
{
    FBorderStyle = Style;
    ApplyStyle();
}

void TForm::SetBorderIcons(unsigned Icons)
{
    FBorderIcons = Icons;
    ApplyStyle();
}

void TForm::ApplyStyle()
{
    const bool System = FBorderIcons & biSystemMenu;
    DWORD Style = WS_CLIPCHILDREN | (IsWindowVisible(Handle()) ? WS_VISIBLE : 0);
    DWORD ExStyle = WS_EX_CONTROLPARENT;
    const DWORD Buttons = System ? WS_SYSMENU | (FBorderIcons & biMinimize ? WS_MINIMIZEBOX : 0) |
                                       (FBorderIcons & biMaximize ? WS_MAXIMIZEBOX : 0)
                                 : 0;
    switch (FBorderStyle) {
    case TFormBorderStyle::Sizeable:
        Style |= WS_CAPTION | WS_THICKFRAME | Buttons;
        break;
    case TFormBorderStyle::Single:
        Style |= WS_CAPTION | Buttons;
        break;
    case TFormBorderStyle::Dialog:
        Style |= WS_CAPTION | (System ? WS_SYSMENU : 0);
        ExStyle |= WS_EX_DLGMODALFRAME;
        break;
    case TFormBorderStyle::SizeToolWin:
        Style |= WS_CAPTION | WS_THICKFRAME | (System ? WS_SYSMENU : 0);
        ExStyle |= WS_EX_TOOLWINDOW;
        break;
    case TFormBorderStyle::None:
        Style |= WS_POPUP;
        break;
    }
    SetWindowLongPtrW(Handle(), GWL_STYLE, LONG_PTR(Style));
    SetWindowLongPtrW(Handle(), GWL_EXSTYLE, LONG_PTR(ExStyle));
    SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (FClientWidth >= 0) SetClientSize(FClientWidth, FClientHeight);
}

void TForm::SetAcceptFiles(bool Value) { DragAcceptFiles(Handle(), Value ? TRUE : FALSE); }

SIZE TForm::Frame(int Dpi) const
{
    return FrameSize(DWORD(GetWindowLongPtrW(Handle(), GWL_STYLE)), DWORD(GetWindowLongPtrW(Handle(), GWL_EXSTYLE)),
                     Dpi);
}

SIZE TForm::PixelSize(int Dpi) const
{
    const SIZE Design = Frame(DesignDpi), Here = Frame(Dpi);
    return SIZE{ScaleToDpi(std::max(FWidth - int(Design.cx), 0), Dpi) + Here.cx,
                ScaleToDpi(std::max(FHeight - int(Design.cy), 0), Dpi) + Here.cy};
}

RECT TForm::PixelRect() const
{
    const SIZE Size = PixelSize(Dpi());
    return RECT{FLeft, FTop, FLeft + Size.cx, FTop + Size.cy};
}

void TForm::SetClientSize(int Width, int Height)
{
    FClientWidth = Width;
    FClientHeight = Height;
    const SIZE Design = Frame(DesignDpi);
    SetBounds(FLeft, FTop, Width + Design.cx, Height + Design.cy);
}

int TForm::ClientWidth() const
{
    RECT R;
    GetClientRect(Handle(), &R);
    return DesignSize(R.right, Dpi());
}

int TForm::ClientHeight() const
{
    RECT R;
    GetClientRect(Handle(), &R);
    return DesignSize(R.bottom, Dpi());
}

void TForm::ChangeDpi(int Dpi, const RECT& Suggested)
{
    FDpi = Dpi;
    FChangingDpi = true;
    SetWindowPos(Handle(), nullptr, Suggested.left, Suggested.top, Suggested.right - Suggested.left,
                 Suggested.bottom - Suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    // The client area is the design's, scaled, whatever frame the system
    // drew around it (Wine keeps the frame of its one DPI).
    RECT Client, Window;
    GetClientRect(Handle(), &Client);
    GetWindowRect(Handle(), &Window);
    const SIZE Design = Frame(DesignDpi);
    const int MoreX = ScaleToDpi(std::max(FWidth - int(Design.cx), 0), Dpi) - Client.right;
    const int MoreY = ScaleToDpi(std::max(FHeight - int(Design.cy), 0), Dpi) - Client.bottom;
    if (MoreX || MoreY)
        SetWindowPos(Handle(), nullptr, 0, 0, Window.right - Window.left + MoreX, Window.bottom - Window.top + MoreY,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    FChangingDpi = false;
    ScaleChanged();
    SetIcons();
    if (FToolTip) SendMessageW(FToolTip.Get(), WM_SETFONT, 0, TRUE);  // the system's font for the new DPI
}

void TForm::ChangeColors()
{
    // The system's controls repaint in the new colours when told (a
    // top-level window passes the message on to them).
    struct TTell {
        static BOOL CALLBACK Child(HWND Window, LPARAM)
        {
            SendMessageW(Window, WM_SYSCOLORCHANGE, 0, 0);
            return TRUE;
        }
    };
    EnumChildWindows(Handle(), &TTell::Child, 0);
    ColorsChanged();
    RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

void TForm::PlaceOnShow()
{
    RECT Area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &Area, 0);
    const RECT WorkArea = Area;
    auto CentreOn = [&](const TForm* Other) {
        if (Other && Other != this && IsWindowVisible(Other->Handle()) && !IsIconic(Other->Handle()))
            GetWindowRect(Other->Handle(), &Area);
    };
    switch (FPosition) {
    case TPosition::Designed:
        return;
    case TPosition::ScreenCenter:
        break;
    case TPosition::DesktopCenter:
        Area = RECT{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN), 0, 0};
        Area.right = Area.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
        Area.bottom = Area.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
        break;
    case TPosition::MainFormCenter:
        CentreOn(Application().MainForm);
        break;
    case TPosition::OwnerFormCenter:
        CentreOn(FOwner);
        break;
    }
    const SIZE Size = PixelSize(Dpi());
    int Left = Area.left + (Area.right - Area.left - Size.cx) / 2;
    int Top = Area.top + (Area.bottom - Area.top - Size.cy) / 2;
    // Keep the caption reachable when the owner stands near a screen edge.
    Left = std::clamp(Left, int(WorkArea.left), std::max(int(WorkArea.left), int(WorkArea.right) - int(Size.cx)));
    Top = std::clamp(Top, int(WorkArea.top), std::max(int(WorkArea.top), int(WorkArea.bottom) - int(Size.cy)));
    SetBounds(Left, Top, FWidth, FHeight);
}

void TForm::Show()
{
    if (!IsWindowVisible(Handle())) {
        FLastFocus = nullptr;  // opened anew: the first control again
        PlaceOnShow();
        if (OnShow) OnShow();
        FVisible = true;
        ShowWindow(Handle(), SW_SHOW);
    } else if (IsIconic(Handle())) {
        ShowWindow(Handle(), SW_RESTORE);
    }
    SetForegroundWindow(Handle());
}

void TForm::Hide()
{
    FVisible = false;
    ShowWindow(Handle(), SW_HIDE);
}

bool TForm::CloseQuery()
{
    bool CanClose = true;
    if (OnCloseQuery) OnCloseQuery(CanClose);
    return CanClose;
}

void TForm::Close()
{
    if (FModal) {
        if (FModalLoop) SetModalResult(mrCancel);  // the modal loop asks OnCloseQuery and OnClose
        else CloseQuery();
        return;
    }
    if (!CloseQuery()) return;
    TCloseAction Action = TCloseAction::Hide;
    if (OnClose) OnClose(Action);
    if (Action == TCloseAction::None) return;
    Hide();
    if (Application().MainForm == this) Application().Terminate();
}

void TForm::SetModalResult(int Result)
{
    FModalResult = Result;
    if (FModalLoop && Result != mrNone) PostMessageW(Handle(), WM_NULL, 0, 0);  // wake the modal loop
}

void TForm::BeginModal()
{
    if (FModal || IsWindowVisible(Handle())) throw EInvalidOperation("Cannot make a visible window modal");
    // Every other window of this thread takes no input while the form is up.
    struct TEnum {
        static BOOL CALLBACK Disable(HWND W, LPARAM P)
        {
            auto* Self = reinterpret_cast<TForm*>(P);
            if (W != Self->Handle() && IsWindowVisible(W) && IsWindowEnabled(W)) {
                EnableWindow(W, FALSE);
                Self->FDisabled.push_back(W);
            }
            return TRUE;
        }
    };
    FDisabled.clear();
    EnumThreadWindows(GetCurrentThreadId(), &TEnum::Disable, reinterpret_cast<LPARAM>(this));
    FModal = true;
    FModalResult = mrNone;
    try {
        Show();
    } catch (...) {
        EndModal();
        throw;
    }
}

void TForm::EndModal()
{
    if (!FModal) return;
    FModal = false;
    // Enable the others before hiding, so that activation returns to them.
    for (HWND W : FDisabled) EnableWindow(W, TRUE);
    FDisabled.clear();
    if (IsWindowVisible(Handle())) Hide();
}

int TForm::ShowModal()
{
    BeginModal();
    struct TModalScope {
        TForm* Form;
        ~TModalScope()
        {
            Form->FModalLoop = false;
            Form->EndModal();  // also when left by an exception
        }
    } Scope{this};
    FModalLoop = true;
    for (;;) {
        if (FModalResult != mrNone) {
            TCloseAction Action = TCloseAction::None;
            if (CloseQuery()) {
                Action = TCloseAction::Hide;
                if (OnClose) OnClose(Action);
            }
            if (Action != TCloseAction::None) break;
            FModalResult = mrNone;  // closing refused: stay
        }
        if (!FModal) {
            // Ended from outside (EndModal): there is nothing left to wait for.
            if (FModalResult == mrNone) FModalResult = mrCancel;
            break;
        }
        if (!Application().HandleMessage()) {
            PostQuitMessage(0);  // for the outer loop
            if (FModalResult == mrNone) FModalResult = mrCancel;
            break;
        }
    }
    return FModalResult;
}

void TForm::DoCreate()
{
    // Like every event: an exception in OnCreate is shown, and the form is
    // still created.
    if (OnCreate) GuardEvent(OnCreate);
}

void TForm::DoHelp(unsigned Command, intptr_t Data)
{
    bool CallHelp = true;
    if (OnHelp) OnHelp(Command, Data, CallHelp);
    // There is no help system of our own to call.
}

bool TForm::PressAccelerator(wchar_t Key)
{
    // The form's own windowless controls and those of the windows inside it.
    std::vector<const TWinControl*> Windows{this};
    for (size_t i = 0; i < Windows.size(); ++i) {
        for (TControl* Control : Windows[i]->Controls()) {
            if (auto* Window = dynamic_cast<TWinControl*>(Control)) {
                if (Window->Visible()) Windows.push_back(Window);
            } else if (auto* Graphic = dynamic_cast<TGraphicControl*>(Control);
                       Graphic && Graphic->Enabled() && Graphic->Visible() &&
                       IsAccelerator(Key, Graphic->AccessibleCaption())) {
                return Graphic->Press();
            }
        }
    }
    return false;
}

HWND TForm::ToolTip()
{
    if (!FToolTip) {
        FToolTip.Reset(CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                       CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, Handle(), nullptr,
                                       GetModuleHandleW(nullptr), nullptr));
        if (!FToolTip) throw EOutOfResources();
        SendMessageW(FToolTip.Get(), TTM_SETMAXTIPWIDTH, 0, 400);
    }
    return FToolTip.Get();
}

void TForm::WndProc(TMessage& Message)
{
    switch (Message.Msg) {
    case WM_CLOSE:
        Close();
        return;
    case WM_HELP:
        // F1: the system sends it to the focus, which passes it up to here.
        DoHelp(HELP_CONTEXT, 0);
        Message.Result = TRUE;
        return;
    case WM_COMMAND:
        // Enter and Esc, as the dialog keys send them (no control of ours has
        // the ids IDOK and IDCANCEL, so these come from no control).
        if (Message.LParam == 0 && HIWORD(Message.WParam) == BN_CLICKED) {
            TGraphicControl* Control = LOWORD(Message.WParam) == IDOK       ? DefaultControl
                                       : LOWORD(Message.WParam) == IDCANCEL ? CancelControl
                                                                            : nullptr;
            if (Control) {
                Control->Press();
                return;
            }
        }
        break;
    case WM_ACTIVATE:
        if (LOWORD(Message.WParam) == WA_INACTIVE) {
            const HWND Focus = GetFocus();
            if (Focus && IsChild(Handle(), Focus)) FLastFocus = Focus;
        } else if (!HIWORD(Message.WParam)) {  // not while minimised
            if (const HWND Target = FocusTarget()) {
                ::SetFocus(Target);
                return;  // the default would give the focus to the form itself
            }
        }
        break;
    case WM_SETFOCUS:
        // The focus given to the form itself (by the system, when a window
        // in front of it goes) goes on to its control.
        if (const HWND Target = FocusTarget()) {
            ::SetFocus(Target);
            return;
        }
        break;
    case WM_WINDOWPOSCHANGED: {
        RECT R;
        GetWindowRect(Handle(), &R);
        FLeft = R.left;
        FTop = R.top;
        // Sized by the user or the system: the design size that it shows.
        const RECT Own = PixelRect();
        if (!FChangingDpi && (R.right - R.left != Own.right - Own.left || R.bottom - R.top != Own.bottom - Own.top)) {
            const SIZE Design = Frame(DesignDpi), Here = Frame(Dpi());
            FWidth = DesignSize(R.right - R.left - Here.cx, Dpi()) + Design.cx;
            FHeight = DesignSize(R.bottom - R.top - Here.cy, Dpi()) + Design.cy;
        }
        break;
    }
    case GetDpiScaledSize: {
        // The size for the new DPI is ours, so that Windows suggests it.
        *reinterpret_cast<SIZE*>(Message.LParam) = PixelSize(int(Message.WParam));
        Message.Result = TRUE;
        return;
    }
    case WM_DPICHANGED:
        ChangeDpi(LOWORD(Message.WParam), *reinterpret_cast<const RECT*>(Message.LParam));
        return;
    case WM_SETTINGCHANGE:
        if (Message.WParam == SPI_SETHIGHCONTRAST) ChangeColors();
        break;
    case WM_SYSCOLORCHANGE:
    case WM_THEMECHANGED:
        ChangeColors();
        break;
    default:
        break;
    }
    TWinControl::WndProc(Message);
}

bool TForm::Focusable(HWND Child) const
{
    return Child && IsWindow(Child) && IsChild(Handle(), Child) && IsWindowVisible(Child) && IsWindowEnabled(Child);
}

HWND TForm::FocusTarget() const
{
    if (Focusable(FLastFocus)) return FLastFocus;
    if (ActiveControl && Focusable(ActiveControl->Handle())) return ActiveControl->Handle();
    const HWND First = GetNextDlgTabItem(Handle(), nullptr, FALSE);
    const bool TabStop = First && (GetWindowLongPtrW(First, GWL_STYLE) & WS_TABSTOP);
    return TabStop && Focusable(First) ? First : nullptr;
}

void TForm::FocusAndSelect(TWinControl& Control)
{
    FLastFocus = Control.Handle();
    ::SetFocus(Control.Handle());
    SendMessageW(Control.Handle(), EM_SETSEL, 0, -1);
}

std::vector<std::string> DroppedFiles(HDROP Drop)
{
    std::vector<std::string> Files;
    const UINT Count = DragQueryFileW(Drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < Count; ++i) {
        // Asked without a buffer, the length leaves out the final NUL.
        std::wstring Name(size_t(DragQueryFileW(Drop, i, nullptr, 0)) + 1, L'\0');
        Name.resize(DragQueryFileW(Drop, i, Name.data(), UINT(Name.size())));
        Files.push_back(Utf8Text(Name));
    }
    return Files;
}

}  // namespace dk
