/*
 * Binds control objects to windows, and paints and feeds the mouse to windowless controls inside
 * them. CreateHandle stores the object and the original procedure as window properties, then
 * installs WindowProcedure, which finds the object again and passes messages to WndProc. Bounds
 * are kept in design pixels and scaled by the topmost control's DPI when a window or painting
 * needs them. Controls enter their parent's list when made and leave it when destroyed, so a
 * parent needs its window before its children are made and must outlive them.
 */
#include "classlib/Controls.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <unordered_set>

#include "classlib/Accessibility.h"
#include "classlib/Application.h"
#include "classlib/Encoding.h"
#include "classlib/Exceptions.h"
#include "classlib/Forms.h"
#include "classlib/Menus.h"

namespace dk {

namespace {

// The width of a tiled bevel's frame, in design pixels.
constexpr int BevelWidth = 2;

// The control object of a window, and the window's original procedure.
constexpr const wchar_t* ControlProp = L"dk.Control";
constexpr const wchar_t* DefaultProcProp = L"dk.DefaultProc";
constexpr const wchar_t* WindowClass = L"DkWindow";

// The number of a system resource (IDC_*, IDI_*): those macros give it as a
// pointer to 8-bit text, but it is only a number.
WORD ResourceNumber(LPCSTR Id) { return LOWORD(reinterpret_cast<ULONG_PTR>(Id)); }

const wchar_t* OurWindowClass()
{
    // Registration runs once, on the first call. A failure is remembered as well, so later calls
    // raise without trying again.
    static const bool Registered = [] {
        WNDCLASSEXW Class{};
        Class.cbSize = sizeof Class;
        Class.lpfnWndProc = DefWindowProcW;
        Class.hInstance = GetModuleHandleW(nullptr);
        Class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(ResourceNumber(IDC_ARROW)));
        Class.hIcon = ProgramIcon(GetSystemMetrics(SM_CXICON));
        Class.hIconSm = ProgramIcon(GetSystemMetrics(SM_CXSMICON));
        Class.lpszClassName = WindowClass;
        return RegisterClassExW(&Class) != 0;
    }();
    if (!Registered) throw EOutOfResources();
    return WindowClass;
}

// The windowed controls whose window exists. A control asks it about its
// parent instead of reading the parent's fields, which are not there yet
// when the parent is a member declared after it.
std::unordered_set<const TWinControl*>& LiveWindows()
{
    static std::unordered_set<const TWinControl*> Set;
    return Set;
}

// BeginPaint / EndPaint for a scope.
class TPaintScope {
public:
    // BeginPaint also validates the update region; without it WM_PAINT would keep coming back,
    // even when there is nothing to draw.
    explicit TPaintScope(HWND Window) : FWindow(Window) { BeginPaint(Window, &FPaint); }
    ~TPaintScope() { EndPaint(FWindow, &FPaint); }
    TPaintScope(const TPaintScope&) = delete;
    TPaintScope& operator=(const TPaintScope&) = delete;
    HDC DC() const { return FPaint.hdc; }
    const RECT& Area() const { return FPaint.rcPaint; }

private:
    HWND FWindow;
    PAINTSTRUCT FPaint{};
};

// A memory DC with a compatible bitmap of the given size, for painting
// without flicker.
class TBufferDC {
public:
    // The bitmap is made compatible with Target, since a fresh memory DC holds a monochrome one.
    // Members go in reverse order: the selection first, then the bitmap, then the DC, because GDI
    // does not delete a bitmap that is still selected.
    TBufferDC(HDC Target, int Width, int Height)
        : FDC(CompatibleDC(Target)), FBitmap(CreateCompatibleBitmap(Target, Width, Height)),
          FSelect(SelectInto(FDC.Get(), FBitmap.Get()))
    {
    }
    HDC Get() const { return FDC.Get(); }

private:
    TMemoryDC FDC;
    TGdiObject<HBITMAP> FBitmap;
    TSelectObject FSelect;
};

UINT_PTR NextControlId()
{
    static UINT_PTR Id = 1000;  // clear of IDOK, IDCANCEL and the other dialog ids
    return ++Id;
}

}  // namespace

// --- TControl ---

TControl::TControl(TWinControl* Parent, TBounds Bounds)
    : FParent(Parent), FLeft(Bounds.Left), FTop(Bounds.Top), FWidth(std::max(Bounds.Width, 0)),
      FHeight(std::max(Bounds.Height, 0))
{
    // The check comes before AddControl, so a refused control leaves no pointer behind in a
    // parent's list.
    if (FParent && !LiveWindows().contains(FParent))
        throw EInvalidOperation("Control has no parent window: declare its parent before it");
    if (FParent) FParent->AddControl(this);
}

TControl::~TControl()
{
    if (FParent) FParent->RemoveControl(this);
}

TForm* TControl::ParentForm() const
{
    const TControl* Top = this;
    while (Top->FParent) Top = Top->FParent;
    // Null when the topmost control is not a form.
    return dynamic_cast<TForm*>(const_cast<TControl*>(Top));
}

int TControl::Dpi() const
{
    const TControl* Top = this;
    while (Top->FParent) Top = Top->FParent;
    // Parents are windowed by type, so the cast holds for any control that has one. A windowless
    // control must have a parent before it asks for its DPI.
    return static_cast<const TWinControl*>(Top)->FDpi;
}

RECT TControl::PixelRect() const
{
    const int Dpi = this->Dpi();
    const int Left = ScaleToDpi(FLeft, Dpi), Top = ScaleToDpi(FTop, Dpi);
    // The size is scaled by itself, not as a difference of scaled edges, so two controls of equal
    // design width stay equally wide in pixels wherever they stand.
    return RECT{Left, Top, Left + ScaleToDpi(FWidth, Dpi), Top + ScaleToDpi(FHeight, Dpi)};
}

void TControl::SetPixelBounds(const RECT& Pixels)
{
    const int Dpi = this->Dpi();
    SetBounds(DesignPlace(Pixels.left, Dpi), DesignPlace(Pixels.top, Dpi), DesignSize(Pixels.right - Pixels.left, Dpi),
              DesignSize(Pixels.bottom - Pixels.top, Dpi));
}

void TControl::SetBounds(int Left, int Top, int Width, int Height)
{
    // Called before the fields change, so that a windowless control's old area is repainted too;
    // BoundsChanged then deals with the new one.
    Invalidate();
    FLeft = Left;
    FTop = Top;
    FWidth = std::max(Width, 0);
    FHeight = std::max(Height, 0);
    BoundsChanged();
}

void TControl::SetVisible(bool Value)
{
    FVisible = Value;
    Invalidate();
}

void TControl::SetEnabled(bool Value) { FEnabled = Value; }

void TControl::SetHint(std::string Text)
{
    FHint = std::move(Text);
    UpdateTool();
}

void TControl::SetShowHint(bool Value)
{
    FShowHint = Value;
    UpdateTool();
}

void TControl::UpdateTool()
{
    const bool Want = FShowHint && !FHint.empty();
    // With nothing to show and nothing registered there is no work. The destructors clear
    // FShowHint first, which makes this function take the removal path below.
    if (!Want && !FHasTool) return;
    TForm* Form = FParent ? ParentForm() : nullptr;
    if (!Form) return;
    auto* Windowed = dynamic_cast<TWinControl*>(this);
    std::wstring Text = WideText(FHint);
    TTTOOLINFOW Info{};
    // This size leaves out the trailing reserved field, so older common controls accept the
    // structure as well.
    Info.cbSize = TTTOOLINFOW_V2_SIZE;
    Info.hwnd = FParent->Handle();
    // A windowed control's tool is identified by its window handle. A windowless one is a
    // rectangle in the parent's client area, identified by the object's address, so it has to be
    // sent again whenever the control moves or the scale changes.
    if (Windowed) {
        Info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        Info.uId = reinterpret_cast<UINT_PTR>(Windowed->Handle());
    } else {
        Info.uFlags = TTF_SUBCLASS;
        Info.uId = reinterpret_cast<UINT_PTR>(this);
        Info.rect = PixelRect();
    }
    Info.lpszText = Text.data();
    HWND Tip = Form->ToolTip();
    if (!Want) {
        if (FHasTool) SendMessageW(Tip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&Info));
        FHasTool = false;
    } else if (!FHasTool) {
        FHasTool = SendMessageW(Tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&Info)) != 0;
    } else {
        // The caller may have changed the place or the text, so both are sent.
        SendMessageW(Tip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&Info));
        SendMessageW(Tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&Info));
    }
}

// --- TWinControl ---

TWinControl::TWinControl(TWinControl* Parent, TBounds Bounds) : TControl(Parent, Bounds)
{
    // The font is copied once, here; SetFont on the parent later does not pass the new font on to
    // existing children.
    FFont = Parent ? Parent->FFont : DefaultFont();
}

TWinControl::~TWinControl()
{
    // From here on, a new control naming this one as its parent is refused.
    LiveWindows().erase(this);
    FAccessible.reset();  // tools that still hold its object are told it is gone
    if (!FHandle) return;
    // Makes UpdateTool remove the tool. That must happen while the window still exists, since its
    // handle is the tool's id, and while this is still a TWinControl, since UpdateTool tells the
    // two kinds apart by a cast.
    FShowHint = false;
    UpdateTool();
    RemovePropW(FHandle, ControlProp);  // from here on only the original procedure sees messages
    DestroyWindow(FHandle);
}

TWinControl* TWinControl::FromHandle(HWND Window)
{
    // Null also for windows that are not ours, such as the inner edit of a system combo box, so
    // callers have to test the result.
    return Window ? static_cast<TWinControl*>(GetPropW(Window, ControlProp)) : nullptr;
}

void TWinControl::CreateHandle(const wchar_t* ClassName, DWORD Style, DWORD ExStyle, HWND Owner)
{
    // Without a class name the window is of our own class, and this object paints it and routes
    // its mouse; otherwise a system control is subclassed and keeps its own painting.
    FOwnClass = ClassName == nullptr;
    HWND ParentWindow = Owner;
    HMENU Id = nullptr;
    RECT Place = BoundsRect();  // a top-level window: its first place, in pixels
    if (FParent) {
        ParentWindow = FParent->FHandle;
        Style |= WS_CHILD | WS_CLIPSIBLINGS | (FVisible ? WS_VISIBLE : 0);
        // Only a child gets an id here: for a top-level window the same argument would be a menu
        // handle.
        Id = reinterpret_cast<HMENU>(NextControlId());
        Place = PixelRect();
    }
    FHandle = CreateWindowExW(ExStyle, FOwnClass ? OurWindowClass() : ClassName, L"", Style, Place.left, Place.top,
                              Place.right - Place.left, Place.bottom - Place.top, ParentWindow, Id,
                              GetModuleHandleW(nullptr), nullptr);
    if (!FHandle) throw EOutOfResources();
    // Both properties and FDefaultProc must be set before the procedure is swapped, because
    // WindowProcedure and DefaultHandler depend on them. Messages sent during CreateWindowExW
    // therefore reach only the original procedure, never WndProc.
    SetPropW(FHandle, ControlProp, this);
    FDefaultProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(FHandle, GWLP_WNDPROC));
    SetPropW(FHandle, DefaultProcProp, reinterpret_cast<HANDLE>(FDefaultProc));
    SetWindowLongPtrW(FHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowProcedure));
    // Only from this point can other controls name this one as their parent.
    LiveWindows().insert(this);
    SetFont(FFont);
    if (FParent) ApplyEnabled();
}

LRESULT CALLBACK TWinControl::WindowProcedure(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    auto* Control = FromHandle(Window);
    if (!Control) {
        // Being destroyed: its object is gone, the original procedure finishes.
        auto Default = reinterpret_cast<WNDPROC>(GetPropW(Window, DefaultProcProp));
        // WM_NCDESTROY is the last message a window gets, so the property can go now; Default was
        // read before that and still finishes the call.
        if (Msg == WM_NCDESTROY) RemovePropW(Window, DefaultProcProp);
        return Default ? CallWindowProcW(Default, Window, Msg, WParam, LParam)
                       : DefWindowProcW(Window, Msg, WParam, LParam);
    }
    // The result starts at 0, which is what the sender gets from handlers that set nothing, such
    // as WM_PAINT.
    TMessage Message{Msg, WParam, LParam, 0};
    GuardEvent([Control, &Message] { Control->WndProc(Message); });
    return Message.Result;
}

void TWinControl::DefaultHandler(TMessage& Message)
{
    // CallWindowProcW is needed because the value read from GWLP_WNDPROC may be a special handle
    // and not an address that can be called.
    Message.Result = CallWindowProcW(FDefaultProc, FHandle, Message.Msg, Message.WParam, Message.LParam);
}

void TWinControl::SetTiledBevel(bool Value)
{
    FTiledBevel = Value;
    // SWP_FRAMECHANGED makes the system send WM_NCCALCSIZE again, which is where the bevel takes
    // its room; otherwise the client area would keep its old size.
    SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void TWinControl::WndProc(TMessage& Message)
{
    // A case that returns has answered the message; one that breaks goes on to the accessibility,
    // own-class and default handling below.
    switch (Message.Msg) {
    case WM_NCCALCSIZE:
        // The default runs first, so borders and scroll bars are already taken off. The bevel then
        // takes its width from each side of what remains, for example 4 pixels at double scale.
        DefaultHandler(Message);
        if (FTiledBevel) {
            RECT& Client = *reinterpret_cast<RECT*>(Message.LParam);  // rgrc[0] of either form
            const int Width = ScaleToDpi(BevelWidth, Dpi());
            InflateRect(&Client, -Width, -Width);
        }
        return;
    case WM_NCPAINT:
        DefaultHandler(Message);
        if (FTiledBevel) {
            const TWindowDC DC = WholeWindowDC(FHandle);
            RECT Frame;
            GetWindowRect(FHandle, &Frame);
            OffsetRect(&Frame, -Frame.left, -Frame.top);
            DrawEdge(DC.Get(), &Frame, EDGE_ETCHED, BF_RECT);
            // On a finer display the frame is wider than the edge's two lines.
            InflateRect(&Frame, -2, -2);
            // The etched edge covers rings 0 and 1. With a scaled width of 4, rings 2 and 3 are
            // filled here; with a width of 2 the loop does not run.
            for (int Ring = 2; Ring < ScaleToDpi(BevelWidth, Dpi()); ++Ring) {
                FrameRect(DC.Get(), &Frame, GetSysColorBrush(COLOR_BTNFACE));
                InflateRect(&Frame, -1, -1);
            }
        }
        return;
    case WM_COMMAND:
        // Controls report to their parent's window, so the message is handed back to the child it
        // concerns. Menu and accelerator commands carry a zero LParam, find no child and go on to
        // the default.
        if (auto* Child = FromHandle(reinterpret_cast<HWND>(Message.LParam)); Child && Child != this) {
            if (Child->Notify(Message)) return;
        }
        break;
    case WM_NOTIFY:
        if (auto* Child = FromHandle(reinterpret_cast<NMHDR*>(Message.LParam)->hwndFrom); Child && Child != this) {
            if (Child->Notify(Message)) return;
        }
        break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        if (auto* Child = FromHandle(reinterpret_cast<HWND>(Message.LParam)); Child && Child != this) {
            // The child may answer by itself; otherwise it supplies its brush and sets the text
            // colours in the DC.
            if (!Child->Notify(Message))
                Message.Result =
                    reinterpret_cast<LRESULT>(Child->ControlColorBrush(reinterpret_cast<HDC>(Message.WParam)));
            return;
        }
        break;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
        if (auto* Child = FromHandle(reinterpret_cast<HWND>(Message.LParam)); Child && Child != this) {
            // Edits and lists keep the system's colours unless the child answers, so no brush is
            // supplied here.
            if (Child->Notify(Message)) return;
        }
        break;
    case WM_CONTEXTMENU:
        // The hovered control's own menu wins over the window's. With neither, the default
        // handling offers the message to the parent window.
        if (TPopupMenu* Menu = FHover && FHover->PopupMenu ? FHover->PopupMenu : PopupMenu) {
            POINT P{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
            if (P.x == -1 && P.y == -1) {  // from the keyboard
                P = {0, 0};
                ClientToScreen(FHandle, &P);
            }
            Menu->Popup(P.x, P.y, FHandle);
            return;
        }
        break;
    case WM_SETCURSOR:
        // Child windows send this message to their parent first, so the handle test leaves their
        // cursors alone, and HTCLIENT leaves the sizing cursors of the frame.
        if (FCursor && reinterpret_cast<HWND>(Message.WParam) == FHandle && LOWORD(Message.LParam) == HTCLIENT) {
            ::SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(FCursor)));
            Message.Result = TRUE;
            return;
        }
        break;
    default:
        break;
    }
    if (FOwnClass && AnswerAccessible(Message)) return;
    if (FOwnClass) {
        switch (Message.Msg) {
        case WM_ERASEBKGND:
            Message.Result = 1;  // WM_PAINT paints everything, through a buffer
            return;
        case WM_PAINT:
            Paint();
            return;
        case WM_PRINTCLIENT: {
            // Themed system controls ask their parent for the background
            // behind them through this message.
            RECT Client;
            GetClientRect(FHandle, &Client);
            PaintBackground(reinterpret_cast<HDC>(Message.WParam), Client);
            return;
        }
        default:
            if (HandleMouse(Message)) return;
        }
    }
    DefaultHandler(Message);
}

bool TWinControl::Notify(TMessage&) { return false; }

// The client area of a window whose windowless controls include some with a
// role is offered with them; other windows keep the system's own answer.
bool TWinControl::AnswerAccessible(TMessage& Message)
{
    if (Message.Msg == TAccessibleSurface::PressMessage()) {
        if (FAccessible) FAccessible->Pressed(Message.WParam);
        return true;
    }
    // OBJID_CLIENT is -4, and LParam may arrive with or without sign extension on 64-bit systems:
    // 0x00000000FFFFFFFC and 0xFFFFFFFFFFFFFFFC both become -4 through these casts.
    if (Message.Msg != WM_GETOBJECT || LONG(DWORD(Message.LParam)) != OBJID_CLIENT) return false;
    const bool Elements = std::any_of(FControls.begin(), FControls.end(), [](const TControl* Control) {
        auto* Graphic = dynamic_cast<const TGraphicControl*>(Control);
        return Graphic && Graphic->AccessibleRole() != 0;
    });
    if (!Elements) return false;
    // Made on the first request and kept until the destructor, so later requests are answered by
    // the same object.
    if (!FAccessible) FAccessible = std::make_unique<TAccessibleSurface>(*this);
    Message.Result = FAccessible->Answer(Message.WParam);
    return true;
}

TColor TWinControl::Color() const
{
    // clNone means inherit: the search climbs to the nearest ancestor with a colour of its own and
    // ends at clBtnFace.
    if (FColor != clNone) return FColor;
    return FParent ? FParent->Color() : clBtnFace;
}

void TWinControl::SetColor(TColor Color)
{
    FColor = Color;
    Invalidate();
}

HBRUSH TWinControl::ControlColorBrush(HDC DC)
{
    const COLORREF Color = ColorToRGB(ThemeColor(this->Color(), clBtnFace));
    // The system paints with the brush after this returns and does not free it, so the control
    // keeps it and makes a new one only when the colour changes.
    if (!FBrush || FBrushColor != Color) {
        FBrush.Reset(CreateSolidBrush(Color));
        FBrushColor = Color;
    }
    SetBkColor(DC, Color);
    SetTextColor(DC, ColorToRGB(ThemeColor(FFont.Color, clBtnText)));
    return FBrush.Get();
}

std::string TWinControl::Caption() const
{
    // One more character for the terminating null. The reported length may exceed the real one, so
    // the text is then cut to the count actually copied.
    std::wstring Text(size_t(GetWindowTextLengthW(FHandle)) + 1, L'\0');
    Text.resize(size_t(GetWindowTextW(FHandle, Text.data(), int(Text.size()))));
    return Utf8Text(Text);
}

void TWinControl::SetCaption(std::string_view Text)
{
    SetWindowTextW(FHandle, WideText(Text).c_str());
    TextChanged();
}

void TWinControl::SetCursor(LPCSTR SystemCursor) { FCursor = ResourceNumber(SystemCursor); }

void TWinControl::SetFont(const TFont& Font)
{
    FFont = Font;
    // The window uses this handle without copying the font, so the member must keep it alive. Its
    // size depends on the DPI, which is why ScaleChanged calls SetFont again with the same font.
    FFontHandle = Font.CreateHandle(Dpi());
    SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(FFontHandle.Get()), TRUE);
    TextChanged();
}

void TWinControl::SetFontColor(TColor Color)
{
    TFont Font = FFont;
    Font.Color = Color;
    SetFont(Font);
}

void TWinControl::ChangeStyle(DWORD Add, DWORD Remove, bool Extended)
{
    const int Index = Extended ? GWL_EXSTYLE : GWL_STYLE;
    // Remove is applied before Add, so a bit named in both ends up set.
    const DWORD Style = (DWORD(GetWindowLongPtrW(FHandle, Index)) & ~Remove) | Add;
    SetWindowLongPtrW(FHandle, Index, LONG_PTR(Style));
    SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Invalidate();
}

void TWinControl::SetVisible(bool Value)
{
    FVisible = Value;
    // SW_SHOWNA shows the window without activating it.
    ShowWindow(FHandle, Value ? SW_SHOWNA : SW_HIDE);
}

bool TWinControl::ParentEnabled() const
{
    for (auto* P = FParent; P; P = P->FParent)
        if (!P->FEnabled) return false;
    return true;
}

void TWinControl::ApplyEnabled()
{
    // FEnabled stays as it was set; only the window's state is combined with the parents'. A child
    // disabled by itself thus stays disabled when its panel is disabled and enabled again.
    EnableWindow(FHandle, FEnabled && (!FollowsParentEnabled() || ParentEnabled()));
    for (auto* Child : FControls)
        if (auto* W = dynamic_cast<TWinControl*>(Child)) W->ApplyEnabled();
}

void TWinControl::SetEnabled(bool Value)
{
    FEnabled = Value;
    ApplyEnabled();
    Invalidate();
}

void TWinControl::SetFocus() { ::SetFocus(FHandle); }

void TWinControl::Invalidate()
{
    if (FHandle) InvalidateRect(FHandle, nullptr, TRUE);
}

void TWinControl::BoundsChanged() { SyncPlace(); }

void TWinControl::SyncPlace()
{
    // Before the window exists the bounds are only remembered; CreateHandle uses them later.
    if (!FHandle) return;
    const RECT R = PixelRect();
    SetWindowPos(FHandle, nullptr, R.left, R.top, R.right - R.left, R.bottom - R.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWinControl::ScaleChanged()
{
    // A top-level window is not moved here; children are placed again from their design bounds at
    // the new DPI.
    if (FParent) SyncPlace();
    SetFont(FFont);
    for (auto* Child : FControls) Child->ScaleChanged();
    if (FHasTool) UpdateTool();
    Invalidate();
}

void TWinControl::ColorsChanged()
{
    for (auto* Child : FControls) Child->ColorsChanged();
    Invalidate();
}

// The order of this list is the stacking order: PaintBackground draws later controls over earlier
// ones, and ControlAt searches from the end.
void TWinControl::AddControl(TControl* Control) { FControls.push_back(Control); }

void TWinControl::RemoveControl(TControl* Control)
{
    std::erase(FControls, Control);
    if (FHover == Control) FHover = nullptr;
    if (FCapture == Control) {
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; that handler would
        // otherwise write to the control being destroyed.
        FCapture = nullptr;
        if (GetCapture() == FHandle) ReleaseCapture();
    }
}

void TWinControl::Paint()
{
    TPaintScope Scope(FHandle);
    const RECT& Area = Scope.Area();
    if (IsRectEmpty(&Area)) return;
    // The buffer covers only the area to repaint. For an area from (100, 50) to (300, 150) it is
    // 200 by 100, and PaintBackground shifts the origin so that window point (100, 50) falls on
    // its corner.
    TBufferDC Buffer(Scope.DC(), Area.right - Area.left, Area.bottom - Area.top);
    PaintBackground(Buffer.Get(), Area);
    BitBlt(Scope.DC(), Area.left, Area.top, Area.right - Area.left, Area.bottom - Area.top, Buffer.Get(), 0, 0,
           SRCCOPY);
}

void TWinControl::PaintBackground(HDC DC, const RECT& Area)
{
    const TSaveDC Save = SaveState(DC);
    OffsetViewportOrgEx(DC, -Area.left, -Area.top, nullptr);
    IntersectClipRect(DC, Area.left, Area.top, Area.right, Area.bottom);
    SetDCBrushColor(DC, ColorToRGB(ThemeColor(Color(), clBtnFace)));
    FillRect(DC, &Area, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    const int Dpi = this->Dpi();
    TCanvas Own(DC, Dpi);
    PaintSelf(Own);
    for (auto* Control : FControls) {
        auto* Graphic = dynamic_cast<TGraphicControl*>(Control);
        // Children with a window of their own are skipped too, as they paint themselves.
        if (!Graphic || !Graphic->FVisible) continue;
        RECT Bounds = Graphic->PixelRect(), Common;
        if (!IntersectRect(&Common, &Bounds, &Area)) continue;
        // Saved anew for each control, so its shift and clip are undone before the next one. The
        // shift adds to the one made for Area.
        const TSaveDC Inner = SaveState(DC);
        OffsetViewportOrgEx(DC, Bounds.left, Bounds.top, nullptr);
        IntersectClipRect(DC, 0, 0, Bounds.right - Bounds.left, Bounds.bottom - Bounds.top);
        TCanvas Canvas(DC, Dpi);
        Graphic->Paint(Canvas);
    }
}

TGraphicControl* TWinControl::ControlAt(POINT P) const
{
    // The topmost control is found first. Disabled ones count as well, so they cover what lies
    // beneath them.
    for (auto It = FControls.rbegin(); It != FControls.rend(); ++It) {
        auto* Graphic = dynamic_cast<TGraphicControl*>(*It);
        if (!Graphic || !Graphic->FVisible) continue;
        const RECT R = Graphic->PixelRect();
        if (PtInRect(&R, P)) return Graphic;
    }
    return nullptr;
}

void TWinControl::SetHover(TGraphicControl* Control)
{
    if (Control == FHover) return;
    TGraphicControl* Old = FHover;
    // Set before the calls, so handlers already see the new state; leave comes before enter.
    FHover = Control;
    if (Old) Old->MouseLeave();
    if (Control) Control->MouseEnter();
}

// Mouse messages of a window that hosts graphic controls: the control under
// the mouse gets enter and leave, and the one that holds a press (or else
// the one under the mouse) gets the buttons and moves.
bool TWinControl::HandleMouse(TMessage& Message)
{
    // The coordinates are signed, since a captured mouse can be left of or above the window: -5
    // must not be read as 65531.
    const POINT P{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
    const auto Keys = TShiftState(GET_KEYSTATE_WPARAM(Message.WParam));
    auto Target = [&] { return FCapture ? FCapture : FHover; };
    // The point from the control's top-left corner, in pixels.
    auto Local = [&P](const TGraphicControl* T) {
        const RECT R = T->PixelRect();
        return POINT{P.x - R.left, P.y - R.top};
    };
    TMouseButton Button = TMouseButton::Left;
    switch (Message.Msg) {
    case WM_MOUSEMOVE:
        // The system's tracking ends with each WM_MOUSELEAVE, so it is requested again on the next
        // move.
        if (!FTrackingLeave) {
            TRACKMOUSEEVENT Track{sizeof Track, TME_LEAVE, FHandle, 0};
            FTrackingLeave = TrackMouseEvent(&Track) != FALSE;
        }
        SetHover(ControlAt(P));
        if (auto* T = Target()) {
            const POINT L = Local(T);
            T->MouseMove(Keys, L.x, L.y);
        }
        return true;
    case WM_MOUSELEAVE:
        FTrackingLeave = false;
        // During a press the hover is kept; the button's release settles it.
        if (!FCapture) SetHover(nullptr);
        return true;
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDOWN:
        Button = Message.Msg == WM_LBUTTONDOWN   ? TMouseButton::Left
                 : Message.Msg == WM_RBUTTONDOWN ? TMouseButton::Right
                                                 : TMouseButton::Middle;
        if (!FCapture) SetHover(ControlAt(P));
        if (auto* T = Target()) {
            const POINT L = Local(T);
            T->MouseDown(Button, Keys, L.x, L.y);
        }
        return Button == TMouseButton::Left;  // the right button still brings WM_CONTEXTMENU
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_LBUTTONUP: {
        Button = Message.Msg == WM_LBUTTONUP   ? TMouseButton::Left
                 : Message.Msg == WM_RBUTTONUP ? TMouseButton::Right
                                               : TMouseButton::Middle;
        // The control that took the press gets the release even when the mouse is no longer over
        // it.
        TGraphicControl* T = FCapture ? FCapture : ControlAt(P);
        if (T) {
            const POINT L = Local(T);
            T->MouseUp(Button, Keys, L.x, L.y);
        }
        // The press may have ended outside the control or the window, so the hover is worked out
        // afresh. If a press is still held, as when the right button goes up during a left press,
        // it is left alone.
        if (!FCapture) {
            RECT Client;
            GetClientRect(FHandle, &Client);
            SetHover(PtInRect(&Client, P) ? ControlAt(P) : nullptr);
        }
        return Button == TMouseButton::Left;
    }
    case WM_CAPTURECHANGED:
        // LParam is the window gaining the capture. EndPress clears FCapture before releasing, so
        // a normal release is not taken for a lost press.
        if (reinterpret_cast<HWND>(Message.LParam) != FHandle && FCapture) {
            FCapture->FPressing = false;  // the press is lost: no click
            FCapture = nullptr;
        }
        return false;
    default:
        return false;
    }
}

// --- TGraphicControl ---

TGraphicControl::TGraphicControl(TWinControl* Parent, TBounds Bounds) : TControl(Parent, Bounds) { Invalidate(); }

TGraphicControl::~TGraphicControl()
{
    // The tool's id is this object's address; left behind, it could be mistaken for a later
    // control at the same address.
    FShowHint = false;
    UpdateTool();
    Invalidate();
}

void TGraphicControl::Invalidate()
{
    if (!FParent || !FParent->Handle()) return;
    const RECT R = PixelRect();
    // No erasing is asked for, since the parent repaints the background through its buffer.
    InvalidateRect(FParent->Handle(), &R, FALSE);
}

void TGraphicControl::Repaint()
{
    DrawNow([this](TCanvas& Canvas) { Paint(Canvas); });
}

void TGraphicControl::DrawNow(const std::function<void(TCanvas&)>& Draw)
{
    // Draws straight to the window without waiting for WM_PAINT, and with no background or buffer,
    // so Draw has to cover whatever it replaces.
    if (!FParent || !FParent->Handle() || !FVisible) return;
    const TWindowDC DC = WindowDC(FParent->Handle());
    const TSaveDC Save = SaveState(DC.Get());
    const RECT R = PixelRect();
    SetViewportOrgEx(DC.Get(), R.left, R.top, nullptr);
    IntersectClipRect(DC.Get(), 0, 0, R.right - R.left, R.bottom - R.top);
    TCanvas Canvas(DC.Get(), Dpi());
    Draw(Canvas);
}

void TGraphicControl::BoundsChanged()
{
    Invalidate();
    if (FHasTool) UpdateTool();
}

void TGraphicControl::MouseEnter()
{
    if (OnMouseEnter) OnMouseEnter();
}

void TGraphicControl::MouseLeave()
{
    if (OnMouseLeave) OnMouseLeave();
}

void TGraphicControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (!FEnabled) return;
    // The press begins before the event, so an OnMouseDown handler finds the capture already
    // taken.
    if (Button == TMouseButton::Left) BeginPress();
    if (OnMouseDown) OnMouseDown(Button, Shift, X, Y);
}

void TGraphicControl::MouseMove(TShiftState Shift, int X, int Y)
{
    if (OnMouseMove) OnMouseMove(Shift, X, Y);
}

void TGraphicControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    // A control disabled during its press still gets the release, or it would hold the capture. A
    // click comes from EndPress, before OnMouseUp.
    if (!FEnabled && !FPressing) return;
    if (Button == TMouseButton::Left) EndPress(X, Y);
    if (OnMouseUp) OnMouseUp(Button, Shift, X, Y);
}

void TGraphicControl::Click()
{
    if (OnClick) OnClick();
}

bool TGraphicControl::Press()
{
    // A click without the mouse: it leaves the press state and the capture alone, and the result
    // tells whether it was accepted.
    if (!FEnabled || !FVisible) return false;
    Click();
    return true;
}

void TGraphicControl::BeginPress()
{
    FPressing = true;
    FParent->FCapture = this;
    // With the capture, moves and the release arrive even when the mouse has left the window.
    SetCapture(FParent->Handle());
}

void TGraphicControl::EndPress(int X, int Y)
{
    const bool WasPressing = FPressing;
    // Cleared before Click, so a handler that runs its own message loop finds no press pending.
    FPressing = false;
    if (FParent->FCapture == this) {
        FParent->FCapture = nullptr;
        if (GetCapture() == FParent->Handle()) ReleaseCapture();
    }
    const RECT R = PixelRect();
    // X and Y are relative to the control, and the far edges are outside: at a width of 80, X = 79
    // clicks and X = 80 does not. A press whose capture was lost does not click either.
    if (WasPressing && X >= 0 && Y >= 0 && X < R.right - R.left && Y < R.bottom - R.top) Click();
}

}  // namespace dk
