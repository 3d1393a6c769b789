// Controls: the common base, windowed controls (one Win32 window each, all
// served by one window procedure) and windowless graphic controls that
// paint on their parent's surface.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "classlib/Graphics.h"

namespace dk {

class TWinControl;
class TGraphicControl;
class TForm;
class TPopupMenu;
class TAccessibleSurface;

// A window message as the window procedure received it; handlers set Result.
struct TMessage {
    UINT Msg;
    WPARAM WParam;
    LPARAM LParam;
    LRESULT Result = 0;
};

enum class TMouseButton { Left, Right, Middle };
using TShiftState = unsigned;  // the MK_* key flags of the mouse message

// A control's place on its parent: left and top in the parent's client
// coordinates, then the size, in design pixels (96 dpi; see Dpi.h). {12, 8}
// gives a place and no size (a label sizes itself to its text).
struct TBounds {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

using TNotifyEvent = std::function<void()>;
using TMouseEvent = std::function<void(TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TShiftState Shift, int X, int Y)>;

// What every control has: a parent, a place, visibility, enabling and a hint.
// A control does not own its parent and the parent does not own it: a
// window holds its controls as members, each made with its parent, its
// place and its text in one statement, children declared after parents:
//
//     TGroupBox Group{this, {8, 8, 234, 100}, "Password"};
//     TEdit Password{&Group, {80, 22, 140, 21}};
//
// A parent whose window is not made yet (a member declared after its
// children) raises EInvalidOperation at once.
class TControl {
public:
    TControl(TWinControl* Parent, TBounds Bounds);
    virtual ~TControl();
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;

    TWinControl* Parent() const { return FParent; }
    TForm* ParentForm() const;

    // The place in design pixels.
    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    RECT BoundsRect() const { return RECT{FLeft, FTop, FLeft + FWidth, FTop + FHeight}; }
    // The DPI the control is shown at: its window's.
    int Dpi() const;
    // The place in pixels of the display, in the parent's client area: the
    // design place and size, each scaled (a size never shrinks by rounding
    // the place). For a window of its own, where the window is.
    virtual RECT PixelRect() const;
    void SetBounds(int Left, int Top, int Width, int Height);
    void SetBounds(TBounds Bounds) { SetBounds(Bounds.Left, Bounds.Top, Bounds.Width, Bounds.Height); }
    void SetPos(int Left, int Top) { SetBounds(Left, Top, FWidth, FHeight); }
    void SetSize(int Width, int Height) { SetBounds(FLeft, FTop, Width, Height); }
    // A place measured on the display (a system control's layout) in
    // pixels of the parent's client area: kept as the design place nearest it.
    void SetPixelBounds(const RECT& Pixels);

    bool Visible() const { return FVisible; }
    virtual void SetVisible(bool Value);
    bool Enabled() const { return FEnabled; }
    virtual void SetEnabled(bool Value);

    // The hint appears as a tooltip while ShowHint is set.
    const std::string& Hint() const { return FHint; }
    void SetHint(std::string Text);
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool Value);

    // Opened by a right click (or the menu key) on the control.
    TPopupMenu* PopupMenu = nullptr;

    virtual void Invalidate() = 0;

    // The window moved to a display of another DPI (or the control was made
    // on one): places, fonts and pictures are made again for it.
    virtual void ScaleChanged() {}
    // The system's colours or the contrast theme changed.
    virtual void ColorsChanged() { Invalidate(); }

protected:
    // The place has changed (and, for windowed controls, the window moved).
    virtual void BoundsChanged() {}
    void UpdateTool();  // keeps the tooltip tool in step with hint and place

    TWinControl* FParent;
    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    bool FVisible = true;
    bool FEnabled = true;
    std::string FHint;
    bool FShowHint = false;
    bool FHasTool = false;

    friend class TWinControl;
    friend class TForm;
};

// A control with a window of its own. Either a window of one of our own
// classes (forms, pages, panels), which can host graphic controls, or a
// subclassed system control (BUTTON, EDIT, SysListView32 …).
class TWinControl : public TControl {
public:
    ~TWinControl() override;

    HWND Handle() const { return FHandle; }
    static TWinControl* FromHandle(HWND Window);

    std::string Caption() const;
    void SetCaption(std::string_view Text);

    const TFont& Font() const { return FFont; }
    void SetFont(const TFont& Font);
    // clNone: the parent's colour.
    TColor Color() const;
    virtual void SetColor(TColor Color);
    void SetFontColor(TColor Color);
    // The cursor over the control: one of the system's, by its IDC_* number.
    void SetCursor(LPCSTR SystemCursor);

    void SetVisible(bool Value) override;
    void SetEnabled(bool Value) override;
    void SetFocus();
    void ScaleChanged() override;
    void ColorsChanged() override;
    // A tiled bevel: an etched frame, two pixels wide, drawn around the
    // control in its non-client area (within its bounds).
    void SetTiledBevel(bool Value);
    void Invalidate() override;

    const std::vector<TControl*>& Controls() const { return FControls; }

    // Every message of the window arrives here. Override it to handle a raw
    // message and call the base for the rest.
    virtual void WndProc(TMessage& Message);
    // The window's original handling (the system class or DefWindowProc).
    void DefaultHandler(TMessage& Message);

    // Paints this control's background and graphic controls for Area (in
    // pixels of this control's client area) into DC, with Area's top-left
    // corner at the DC's origin. Transparent children use it.
    void PaintBackground(HDC DC, const RECT& Area);

protected:
    TWinControl(TWinControl* Parent, TBounds Bounds);
    // Creates the window of a system class, or of one of our classes when
    // ClassName is null; Owner is for top-level windows.
    void CreateHandle(const wchar_t* ClassName, DWORD Style, DWORD ExStyle, HWND Owner = nullptr);
    // A notification that the parent received from this control: WM_COMMAND,
    // WM_NOTIFY or WM_CTLCOLOR*. Return true when handled (with Result set).
    virtual bool Notify(TMessage& Message);
    // The brush (and text colours on DC) for WM_CTLCOLOR* of this control.
    HBRUSH ControlColorBrush(HDC DC);
    void BoundsChanged() override;
    void ApplyEnabled();
    bool ParentEnabled() const;
    // Whether a disabled parent disables this control too (true but for
    // labels, which take no input and keep their own colour there).
    virtual bool FollowsParentEnabled() const { return true; }
    bool FTiledBevel = false;
    // Paints what a window of our classes shows of its own, over its colour
    // and under its graphic controls (a group box's frame, for instance),
    // on a canvas of its DPI.
    virtual void PaintSelf(TCanvas&) {}
    // Moves the window to PixelRect (forms: to their own place).
    virtual void SyncPlace();
    // A top-level window's DPI; children take their parent's.
    int FDpi = DesignDpi;
    // Called after the caption or the font changed.
    virtual void TextChanged() {}
    // Adds and removes window styles (GWL_STYLE, or GWL_EXSTYLE when Extended).
    void ChangeStyle(DWORD Add, DWORD Remove, bool Extended = false);

private:
    friend class TControl;
    friend class TGraphicControl;
    static LRESULT CALLBACK WindowProcedure(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam);

    void AddControl(TControl* Control);
    void RemoveControl(TControl* Control);
    void Paint();
    void PaintControls(HDC DC, const RECT& Area, bool Background);
    bool HandleMouse(TMessage& Message);
    TGraphicControl* ControlAt(POINT P) const;
    void SetHover(TGraphicControl* Control);

    HWND FHandle = nullptr;
    WNDPROC FDefaultProc = nullptr;
    bool FOwnClass = false;
    TFont FFont;
    TGdiObject<HFONT> FFontHandle;
    TColor FColor = clNone;
    TGdiObject<HBRUSH> FBrush;
    COLORREF FBrushColor = 0;
    WORD FCursor = 0;  // IDC_* number; 0: the class's cursor
    // What assistive technology is given of a window with windowless
    // controls that have a role; made when it is first asked for.
    std::unique_ptr<TAccessibleSurface> FAccessible;
    bool AnswerAccessible(TMessage& Message);
    std::vector<TControl*> FControls;
    TGraphicControl* FHover = nullptr;
    TGraphicControl* FCapture = nullptr;
    bool FTrackingLeave = false;
};

// A control without a window: it has a place on its parent (which must be a
// window of our own classes), paints through a canvas on the parent's
// surface and gets the parent's mouse messages while the mouse is over it.
class TGraphicControl : public TControl {
public:
    explicit TGraphicControl(TWinControl* Parent, TBounds Bounds = {});
    ~TGraphicControl() override;

    void Invalidate() override;
    // Paints it now (outside WM_PAINT), e.g. after its picture changed.
    void Repaint();

    TNotifyEvent OnClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;

    // What the keyboard and assistive technology know of it. A control with
    // a role (one of oleacc's ROLE_SYSTEM_* values) is an element of its
    // window's accessible surface, named by its caption; a '&' in the
    // caption marks the letter that presses it together with Alt. Without a
    // role (0) the control is a picture only and they do not see it.
    virtual long AccessibleRole() const { return 0; }
    virtual std::string AccessibleCaption() const { return {}; }
    void ScaleChanged() override { Invalidate(); }

    // The click of a key or of an assistive tool, as a mouse click gives it.
    // A disabled or hidden control does nothing (false).
    bool Press();

protected:
    virtual void Paint(TCanvas& Canvas) = 0;
    // The mouse handlers. The defaults do the standard press handling (a
    // left press on an enabled control captures the mouse; releasing it
    // inside clicks) and raise the events above.
    virtual void MouseEnter();
    virtual void MouseLeave();
    virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseMove(TShiftState Shift, int X, int Y);
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void Click();

    // The mouse handlers get X, Y in pixels from the control's top-left
    // corner. Standard press handling: BeginPress captures the mouse for
    // this control; EndPress releases it and clicks when the press began
    // here and X, Y lie inside.
    void BeginPress();
    void EndPress(int X, int Y);
    bool Pressing() const { return FPressing; }

    // Draws at once on the parent's surface, clipped to this control, on a
    // canvas of its DPI whose origin is the control's top-left corner.
    void DrawNow(const std::function<void(TCanvas&)>& Draw);

    void BoundsChanged() override;

private:
    friend class TWinControl;
    bool FPressing = false;
};

}  // namespace dk
