/*
 * Wraps the system's label, button, edit, check box and progress windows, and adds a group box, a
 * bevel and a picture that paint themselves. The constructors of the windowed controls create the
 * window before sending it a caption or range. What a system control reports arrives in Notify,
 * which runs the matching event and returns true when it has dealt with the message. The painting
 * code works in design units and scales to pixels where it calls GDI directly.
 */
#include "classlib/StdCtrls.h"

#include <commctrl.h>

#include <algorithm>

#include "classlib/Encoding.h"

namespace dk {

// --- TLabel ---

TLabel::TLabel(TWinControl* Parent, TBounds Bounds, std::string_view Caption) : TWinControl(Parent, Bounds)
{
    // Without SS_NOTIFY a STATIC sends no STN_CLICKED and OnClick would never run. SS_NOPREFIX
    // shows "&" as typed, which DT_NOPREFIX matches when the text is measured.
    CreateHandle(L"STATIC", SS_LEFT | SS_NOTIFY | SS_NOPREFIX, 0);
    SetCaption(Caption);
}

void TLabel::SetTransparent(bool Value)
{
    FTransparent = Value;
    Invalidate();
}

void TLabel::SetAutoSize(bool Value)
{
    FAutoSize = Value;
    // Measures at once when switched on; when switched off it returns early and the label keeps
    // its present size.
    TextChanged();
}

// Measures the caption in pixels with the label's own font, then converts the result to design
// units, the ones Width and Height are compared in.
void TLabel::TextChanged()
{
    if (!FAutoSize || !Handle()) return;
    const std::string Text = Caption();
    RECT R{0, 0, 0, 0};
    {
        const TWindowDC DC = WindowDC(Handle());
        auto FontHandle = Font().CreateHandle(Dpi());
        // Declared last and so undone first: the old font is back in the DC before FontHandle and
        // the DC go.
        const TSelectObject Select = SelectInto(DC.Get(), FontHandle.Get());
        // A space stands in for an empty caption, so the label keeps the height of one line.
        const std::wstring Wide = WideText(Text.empty() ? " " : Text);
        DrawTextW(DC.Get(), Wide.c_str(), int(Wide.size()), &R, DT_CALCRECT | DT_NOPREFIX | DT_LEFT);
    }
    const int Width = DesignSize(R.right, Dpi()), Height = DesignSize(R.bottom, Dpi());
    if (Width != this->Width() || Height != this->Height()) SetSize(Width, Height);
    Invalidate();
}

bool TLabel::Notify(TMessage& Message)
{
    if (Message.Msg == WM_COMMAND && HIWORD(Message.WParam) == STN_CLICKED) {
        if (OnClick) OnClick();
        return true;
    }
    // The control asks for its colours before it draws. The parent's background is painted into
    // its DC first, and the null brush returned keeps the control from filling over it.
    if (Message.Msg == WM_CTLCOLORSTATIC && FTransparent && Parent()) {
        const HDC DC = reinterpret_cast<HDC>(Message.WParam);
        Parent()->PaintBackground(DC, PixelRect());
        SetBkMode(DC, TRANSPARENT);
        SetTextColor(DC, ColorToRGB(ThemeColor(Font().Color, clBtnText)));
        Message.Result = reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
        return true;
    }
    return false;
}

// --- TButton ---

TButton::TButton(TWinControl* Parent, TBounds Bounds, std::string_view Caption) : TWinControl(Parent, Bounds)
{
    CreateHandle(L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0);
    SetCaption(Caption);
}

bool TButton::Notify(TMessage& Message)
{
    if (Message.Msg == WM_COMMAND && HIWORD(Message.WParam) == BN_CLICKED) {
        if (OnClick) OnClick();
        return true;
    }
    return false;
}

// --- TEdit ---

TEdit::TEdit(TWinControl* Parent, TBounds Bounds, std::string_view Text) : TWinControl(Parent, Bounds)
{
    CreateHandle(L"EDIT", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE);
    if (!Text.empty()) SetText(Text);
}

void TEdit::SetPasswordChar(char Char)
{
    FPasswordChar = Char;
    // Going through unsigned char keeps a negative char from being sign-extended into a huge
    // WPARAM.
    SendMessageW(Handle(), EM_SETPASSWORDCHAR, WPARAM(static_cast<unsigned char>(Char)), 0);
    Invalidate();
}

void TEdit::SetFlat(bool Value)
{
    // The two frames replace each other: the sunken edge is an extended style, the thin border an
    // ordinary one, hence two calls.
    ChangeStyle(Value ? 0 : WS_EX_CLIENTEDGE, Value ? WS_EX_CLIENTEDGE : 0, true);
    ChangeStyle(Value ? WS_BORDER : 0, Value ? 0 : WS_BORDER);
}

bool TEdit::Notify(TMessage& Message)
{
    if (Message.Msg == WM_COMMAND && HIWORD(Message.WParam) == EN_CHANGE) {
        if (OnChange) OnChange();
        return true;
    }
    return false;
}

// --- TMemo ---

TMemo::TMemo(TWinControl* Parent, TBounds Bounds) : TWinControl(Parent, Bounds)
{
    // The system treats a read-only EDIT like static text and would show it in the dialog colour.
    SetColor(clWindow);
    CreateHandle(L"EDIT", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE);
}

void TMemo::SetLines(std::initializer_list<std::string_view> Lines)
{
    std::string Text;
    for (auto Line : Lines) {
        if (!Text.empty()) Text += "\r\n";
        Text += Line;
    }
    SetCaption(Text);
}

void TMemo::SetBorder(bool Value) { ChangeStyle(Value ? WS_EX_CLIENTEDGE : 0, Value ? 0 : WS_EX_CLIENTEDGE, true); }

// --- TCheckBox ---

TCheckBox::TCheckBox(TWinControl* Parent, TBounds Bounds, std::string_view Caption) : TWinControl(Parent, Bounds)
{
    // An automatic check box changes its state before it sends BN_CLICKED, so OnClick already sees
    // the new value in Checked().
    CreateHandle(L"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, 0);
    SetCaption(Caption);
}

bool TCheckBox::Checked() const { return SendMessageW(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED; }

// BM_SETCHECK sends no BN_CLICKED, so setting the state from code does not run OnClick.
void TCheckBox::SetChecked(bool Value) { SendMessageW(Handle(), BM_SETCHECK, Value ? BST_CHECKED : BST_UNCHECKED, 0); }

bool TCheckBox::Notify(TMessage& Message)
{
    if (Message.Msg == WM_COMMAND && HIWORD(Message.WParam) == BN_CLICKED) {
        if (OnClick) OnClick();
        return true;
    }
    return false;
}

// --- TGroupBox, TBevel ---

TGroupBox::TGroupBox(TWinControl* Parent, TBounds Bounds, std::string_view Caption) : TWinControl(Parent, Bounds)
{
    // A window of our own rather than a BUTTON: it paints its own background,
    // so the controls in it sit on the right colour under every theme.
    CreateHandle(nullptr, WS_CLIPCHILDREN, WS_EX_CONTROLPARENT);
    SetCaption(Caption);
}

void TGroupBox::PaintSelf(TCanvas& Canvas)
{
    Canvas.Font = Font();
    const std::string Text = Caption();
    // An empty caption is measured as "X", so the frame's top edge stays where it would be with a
    // text.
    const SIZE Extent = Canvas.TextExtent(Text.empty() ? "X" : Text);
    // The top edge runs through the middle of the caption: a text 16 high puts it at 8. DrawEdge
    // takes pixels, so the rectangle is scaled here.
    RECT Frame = Canvas.Scaled(RECT{0, Extent.cy / 2, Width(), Height()});
    DrawEdge(Canvas.Handle(), &Frame, EDGE_ETCHED, BF_RECT);
    if (Text.empty()) return;
    const SIZE Size = Canvas.TextExtent(Text);
    const RECT Label{8, 0, 8 + Size.cx, Size.cy};
    // Clears the piece of frame behind the caption; it has to come after DrawEdge and before the
    // text.
    Canvas.FillRect(Label, Color());
    // Only the canvas's font is greyed, so the control's own colour is there again once it is
    // enabled.
    Canvas.Font.Color = IsWindowEnabled(Handle()) ? Font().Color : TColor(clSystemColor | COLOR_GRAYTEXT);
    Canvas.TextRect(Label, Text, DT_LEFT | DT_TOP | DT_SINGLELINE);
}

TBevel::TBevel(TWinControl* Parent, TBounds Bounds) : TWinControl(Parent, Bounds)
{
    // A window of our own too: the system's etched line keeps its own height
    // and width, whatever the DPI.
    CreateHandle(nullptr, 0, 0);
}

void TBevel::PaintSelf(TCanvas& Canvas)
{
    // The edge's two lines, each as thick as a design pixel is here.
    const int Line = std::max(1, Canvas.Scaled(1));
    const RECT R = Canvas.Scaled(RECT{0, 0, Width(), Height()});
    // The stock DC_BRUSH paints in the colour last set on the DC, so no brush has to be created or
    // deleted.
    SetDCBrushColor(Canvas.Handle(), GetSysColor(COLOR_BTNSHADOW));
    RECT Dark{R.left, R.top, R.right, R.top + Line};
    FillRect(Canvas.Handle(), &Dark, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    SetDCBrushColor(Canvas.Handle(), GetSysColor(COLOR_BTNHIGHLIGHT));
    RECT Light{R.left, R.top + Line, R.right, R.top + 2 * Line};
    FillRect(Canvas.Handle(), &Light, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

// --- TImage ---

TImage::TImage(TWinControl* Parent, TBounds Bounds) : TGraphicControl(Parent, Bounds) {}

TImage::~TImage() = default;

void TImage::SetPicture(TPictureSource Source)
{
    FSource = std::move(Source);
    // Only marks the old picture as stale; Picture() makes the new one when it is next needed.
    FMade = false;
    Invalidate();
}

void TImage::SetIcon(TIconSource Source)
{
    FIcon = std::move(Source);
    Invalidate();
}

const TBitmap& TImage::Picture()
{
    // The DPI is compared as well as the flag, so a picture made for another scale is not reused
    // even if ScaleChanged has not run.
    if (!FMade || FPicture.Dpi() != Dpi()) {
        FPicture = FSource ? FSource(Dpi()) : TBitmap();
        FMade = true;
    }
    return FPicture;
}

void TImage::ScaleChanged()
{
    FMade = false;
    Invalidate();
}

void TImage::ColorsChanged()
{
    // The source may draw with system colours, so the picture is made again although its DPI is
    // the same.
    FMade = false;
    Invalidate();
}

void TImage::Paint(TCanvas& Canvas)
{
    Canvas.Draw(0, 0, Picture());
    if (FIcon) {
        const RECT R = PixelRect();
        // The largest square that fits: a control of 48 by 32 pixels asks for an icon of 32. It is
        // requested at each paint and drawn over the picture.
        const int Size = std::min(R.right - R.left, R.bottom - R.top);
        DrawIconEx(Canvas.Handle(), 0, 0, FIcon(Size), Size, Size, 0, nullptr, DI_NORMAL);
    }
}

// --- TProgressBar ---

TProgressBar::TProgressBar(TWinControl* Parent, TBounds Bounds) : TWinControl(Parent, Bounds)
{
    CreateHandle(PROGRESS_CLASSW, PBS_SMOOTH, 0);
    SendMessageW(Handle(), PBM_SETRANGE32, 0, 100);
}

int TProgressBar::Position() const { return int(SendMessageW(Handle(), PBM_GETPOS, 0, 0)); }

// The control itself limits a position outside its range to the nearest end: 120 becomes 100.
void TProgressBar::SetPosition(int Value) { SendMessageW(Handle(), PBM_SETPOS, WPARAM(Value), 0); }

}  // namespace dk
