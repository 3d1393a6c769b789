/*
 * A button that shows one of three pictures: FPic at rest, FPicUp under the mouse and FPicDown
 * while pressed. With a caption it draws them itself and redraws them when the scale or colours
 * change; without one they come through the setters. Mouse events set the direction of a timed
 * fade between FPic and FPicUp, and FBlend holds its position. A press made under the mouse stops
 * the fade and shows FPicDown.
 */
#include "app/imagebutton.h"

#include <oleacc.h>

#include <algorithm>
#include <cstring>

#include "classlib/Forms.h"

namespace dk {

// A size of 0 by 0 becomes 100 by 100 before the pictures are made, because they are drawn at the
// control's current size.
TImageButton::TImageButton(TWinControl* Parent, TBounds Bounds, std::string_view Caption)
    : TGraphicControl(Parent, Bounds), FCaption(Caption)
{
    if (Bounds.Width == 0 && Bounds.Height == 0) SetBounds(Bounds.Left, Bounds.Top, 100, 100);
    if (!Caption.empty()) MakePictures();
    FFadeTimer.OnTimer = [this] { FadeTimerTick(); };
}

void TImageButton::MakePictures()
{
    TButtonPictures Pictures = MakeButtonPictures(FCaption, Width(), Height(), Dpi(), Enabled());
    FPic = std::move(Pictures.Pic);
    FPicUp = std::move(Pictures.PicUp);
    FPicDown = std::move(Pictures.PicDown);
    FPicturesStale = false;
}

// Only marks the pictures, so that several changes before the next Paint cost one redraw. Without
// a caption there is nothing to redraw them from, and the given ones stay.
void TImageButton::ScaleChanged()
{
    if (!FCaption.empty()) FPicturesStale = true;
    Invalidate();
}

void TImageButton::ColorsChanged() { ScaleChanged(); }

// The base class goes first, since MakePictures reads Enabled(). Outside high contrast the
// pictures are the same either way, so nothing is redrawn.
void TImageButton::SetEnabled(bool Value)
{
    TGraphicControl::SetEnabled(Value);
    if (HighContrast()) ColorsChanged();  // grey text
}

long TImageButton::AccessibleRole() const { return ROLE_SYSTEM_PUSHBUTTON; }

void TImageButton::SetPic(const TBitmap& Picture)
{
    FPic = Picture;
    const RECT Now = PixelRect();
    // PixelRect and the picture are both in device pixels; the new size is converted to design
    // units for SetSize.
    if (FPic.Width() != Now.right - Now.left || FPic.Height() != Now.bottom - Now.top)
        SetSize(DesignSize(FPic.Width(), Dpi()), DesignSize(FPic.Height(), Dpi()));
    DrawPicture(FPic);
}

// SetPic comes last because it fits the control to the picture and draws at once.
void TImageButton::SetPictures(const TButtonPictures& Pictures)
{
    SetPicUp(Pictures.PicUp);
    SetPicDown(Pictures.PicDown);
    SetPic(Pictures.Pic);
}

void TImageButton::DrawPicture(const TBitmap& Picture)
{
    DrawNow([&Picture](TCanvas& Canvas) { Canvas.Draw(0, 0, Picture); });
}

// The frame has PicUp's size. Where Pic is smaller than PicUp, the frame
// takes PicUp's own pixels: no picture is ever read outside its rows.
void TImageButton::FadeTimerTick()
{
    FWorkBitmap.SetSize(FPicUp.Width(), FPicUp.Height());
    // FBlend is FPic's share in percent. Entering steps by 10, so from 100 the frames run 90, 80
    // down to 0; the next tick gives -10, which is clamped to 0 and stops the timer.
    FBlend -= FFadeStep;
    if (FBlend > 100 || FBlend < 0) {
        FBlend = std::clamp(FBlend, 0, 100);
        FFadeTimer.SetEnabled(false);
        return;
    }
    const int Width = FWorkBitmap.Width(), Height = FWorkBitmap.Height();
    for (int Y = 0; Y < Height; ++Y) {
        uint8_t* Out = FWorkBitmap.ScanLine(Y);
        const uint8_t* Up = FPicUp.ScanLine(Y);
        // With FPic 80 pixels wide and FPicUp 100, columns 0 to 79 are blended and 80 to 99
        // copied; rows below FPic have nothing in common and are copied whole.
        const int Common = Y < FPic.Height() ? std::min(FPic.Width(), Width) : 0;
        if (Common > 0) {
            const uint8_t* Normal = FPic.ScanLine(Y);
            // Three bytes a pixel, each mixed alone: at FBlend 70, 253 and 243 give (17710 + 7290)
            // / 100 = 250.
            for (int i = 0; i < 3 * Common; ++i) Out[i] = uint8_t((FBlend * Normal[i] + (100 - FBlend) * Up[i]) / 100);
        }
        std::memcpy(Out + 3 * Common, Up + 3 * Common, size_t(3) * (Width - Common));
    }
    DrawPicture(FWorkBitmap);
}

void TImageButton::Paint(TCanvas& Canvas)
{
    if (FPicturesStale || (!FCaption.empty() && FPic.Dpi() != Canvas.Dpi())) MakePictures();
    Canvas.Draw(0, 0, FPic);
}

void TImageButton::MouseEnter()
{
    if (!Supported) return;
    FHovering = true;
    if (FPressed) {
        DrawPicture(FPicDown);  // back in while held: pressed at once, the fade goes on as it was
    } else {
        FFadeStep = 10;
        FFadeTimer.SetEnabled(true);
    }
    if (OnMouseEnter) OnMouseEnter();
}

// The negative step raises FBlend towards 100, starting from wherever the last fade stopped, so a
// quick pass over the button does not jump.
void TImageButton::MouseLeave()
{
    if (!Supported) return;
    FHovering = false;
    FFadeStep = -10;
    FFadeTimer.SetEnabled(true);
    if (OnMouseLeave) OnMouseLeave();
}

void TImageButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (Button != TMouseButton::Left || !Enabled()) return;
    BeginPress();
    if (Supported) {
        FPressed = true;
        if (FHovering) {
            // A running fade would paint its next frame over the pressed picture.
            FFadeTimer.SetEnabled(false);
            DrawPicture(FPicDown);
        }
    }
    if (OnMouseDown) OnMouseDown(Button, Shift, X, Y);
}

void TImageButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (Button != TMouseButton::Left) return;
    // A release without a press of ours on a disabled button changes nothing either.
    if (!Enabled() && !Pressing() && !FPressed) return;
    EndPress(X, Y);
    if (Supported) {
        FPressed = false;
        if (FHovering) DrawPicture(FPicUp);
    }
    if (OnMouseUp) OnMouseUp(Button, Shift, X, Y);
}

void TImageButton::Click()
{
    // The form's result is set before the handler runs, so the handler already finds it there.
    if (TForm* Form = ParentForm()) Form->SetModalResult(ModalResult);
    if (OnClick) OnClick();
}

// --- pictures ---

namespace {

// Shift moves the caption right and down, in design pixels; the pressed face uses 1.
struct TFace {
    TColor Top, Bottom, Border, Text;
    int Shift;
    bool Flat = false;  // one colour, square corners: a contrast theme's
};

// 0 gives A and 100 gives B. Channels are mixed as ints, so a falling one works too: from 158 to
// 240 at 65 percent is 158 + 5330 / 100 = 211.
COLORREF Mix(COLORREF A, COLORREF B, int PercentB)
{
    auto M = [&](int a, int b) { return a + (b - a) * PercentB / 100; };
    return RGB(M(GetRValue(A), GetRValue(B)), M(GetGValue(A), GetGValue(B)), M(GetBValue(A), GetBValue(B)));
}

// One pixel (of the design, so a square of them on a finer display).
void Dot(TCanvas& Canvas, POINT P, COLORREF Color) { Canvas.FillRect(RECT{P.x, P.y, P.x + 1, P.y + 1}, Color); }

TBitmap DrawFace(std::string_view Caption, int Width, int Height, int Dpi, const TFace& Face)
{
    TBitmap Bitmap(Width, Height, Dpi);
    TCanvas& Canvas = Bitmap.Canvas();
    const RECT All{0, 0, Width, Height};
    if (Face.Flat) {
        Canvas.FillRect(All, Face.Top);
    } else {
        Canvas.GradientFill(All, Face.Top, Face.Bottom);
        // A lighter line under the top edge gives the face a little depth.
        Canvas.FillRect(RECT{2, 1, Width - 2, 2}, Mix(ColorToRGB(Face.Top), RGB(255, 255, 255), 60));
    }
    // The border goes over the fill, and the corner dots then replace some of its pixels, so this
    // order matters.
    Canvas.FrameRect(All, Face.Border);
    if (!Face.Flat) {
        // Corners half way between the border and a light background look round.
        const COLORREF Corner = Mix(ColorToRGB(Face.Border), RGB(240, 240, 240), 65);
        for (POINT P : {POINT{0, 0}, POINT{Width - 1, 0}, POINT{0, Height - 1}, POINT{Width - 1, Height - 1}})
            Dot(Canvas, P, Corner);
        const COLORREF Inner = Mix(ColorToRGB(Face.Border), ColorToRGB(Face.Top), 50);
        for (POINT P : {POINT{1, 1}, POINT{Width - 2, 1}, POINT{1, Height - 2}, POINT{Width - 2, Height - 2}})
            Dot(Canvas, P, Inner);
    }
    Canvas.Font = DefaultFont();
    Canvas.Font.Height = 13;
    Canvas.Font.Color = Face.Text;
    Canvas.CaptionRect(RECT{Face.Shift, Face.Shift, Width + Face.Shift, Height + Face.Shift}, Caption,
                       DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // GDI may still hold drawing calls back, while the fade reads these pixels directly through
    // ScanLine.
    GdiFlush();
    return Bitmap;
}

}  // namespace

// The faces are listed in the order normal, under the mouse, pressed. Enabled matters only in high
// contrast, and there only for the normal face's text.
TButtonPictures MakeButtonPictures(std::string_view Caption, int Width, int Height, int Dpi, bool Enabled)
{
    if (HighContrast()) {
        // The system's colours: the face, its text (grey when disabled), and
        // the highlight under the mouse and while pressed.
        const TColor Text = Enabled ? clBtnText : clGrayText;
        return TButtonPictures{
            DrawFace(Caption, Width, Height, Dpi, {clBtnFace, clBtnFace, clBtnText, Text, 0, true}),
            DrawFace(Caption, Width, Height, Dpi, {clHighlight, clHighlight, clHighlightText, clHighlightText, 0, true}),
            DrawFace(Caption, Width, Height, Dpi, {clHighlight, clHighlight, clHighlightText, clHighlightText, 1, true}),
        };
    }
    return TButtonPictures{
        DrawFace(Caption, Width, Height, Dpi,
                 {RGB(253, 253, 254), RGB(228, 231, 236), RGB(158, 166, 178), RGB(34, 40, 49), 0}),
        DrawFace(Caption, Width, Height, Dpi,
                 {RGB(243, 249, 255), RGB(204, 227, 251), RGB(58, 125, 186), RGB(12, 54, 99), 0}),
        DrawFace(Caption, Width, Height, Dpi,
                 {RGB(188, 212, 238), RGB(214, 231, 249), RGB(38, 92, 140), RGB(8, 40, 76), 1}),
    };
}

}  // namespace dk
