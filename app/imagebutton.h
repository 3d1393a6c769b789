// TImageButton: a push button drawn entirely from three pictures of one
// size, with a fade between the normal and the mouse-over picture.
#pragma once

#include <string>
#include <string_view>

#include "classlib/Controls.h"
#include "classlib/Graphics.h"
#include "classlib/Timers.h"

namespace dk {

struct TButtonPictures {
    TBitmap Pic;      // normal
    TBitmap PicUp;    // mouse over
    TBitmap PicDown;  // pressed
};

class TImageButton : public TGraphicControl {
public:
    // With a caption, the button gets the pictures that MakeButtonPictures
    // draws for it at its size, for its DPI and the system's colours (made
    // again when either changes); without one, SetPictures gives them. A
    // '&' in the caption underlines the next letter, which presses the
    // button together with Alt.
    explicit TImageButton(TWinControl* Parent, TBounds Bounds = {}, std::string_view Caption = {});

    // The caption as given, with its '&'. It names the button for
    // assistive technology, which sees it as a push button.
    const std::string& Caption() const { return FCaption; }
    std::string AccessibleCaption() const override { return FCaption; }
    long AccessibleRole() const override;

    const TBitmap& Pic() const { return FPic; }
    // Resizes the button to the picture (in pixels of its DPI) and draws it at once.
    void SetPic(const TBitmap& Picture);
    const TBitmap& PicUp() const { return FPicUp; }
    void SetPicUp(const TBitmap& Picture) { FPicUp = Picture; }
    const TBitmap& PicDown() const { return FPicDown; }
    void SetPicDown(const TBitmap& Picture) { FPicDown = Picture; }
    void SetPictures(const TButtonPictures& Pictures);

    // Given to the owning form on a click (0 included), before OnClick.
    int ModalResult = 0;
    // Turns the mouse-over, fade and pressed effects on.
    bool Supported = true;
    // Enabled (of the base) is the button's own flag: when clear, a press is
    // ignored entirely; hover, fade and drawing stay as they are (but for
    // the grey text of a contrast theme).

    // The state of the fade, to look at.
    int Blend() const { return FBlend; }
    int FadeStep() const { return FFadeStep; }
    bool Hovering() const { return FHovering; }
    bool Pressed() const { return FPressed; }
    bool Fading() const { return FFadeTimer.Enabled(); }
    const TBitmap& WorkBitmap() const { return FWorkBitmap; }

    // One step of the fade: FFadeTimer calls it every 40 ms.
    void FadeTimerTick();

    void ScaleChanged() override;
    void ColorsChanged() override;
    void SetEnabled(bool Value) override;

protected:
    void Paint(TCanvas& Canvas) override;
    void MouseEnter() override;
    void MouseLeave() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void Click() override;

private:
    void DrawPicture(const TBitmap& Picture);
    void MakePictures();

    std::string FCaption;
    TBitmap FPic, FPicUp, FPicDown;
    TBitmap FWorkBitmap;  // where a fade frame is composed
    bool FPicturesStale = false;  // the caption's pictures are for another DPI or colours
    bool FHovering = false;
    bool FPressed = false;
    TTimer FFadeTimer{40};
    int FBlend = 100;  // share of Pic in the picture shown, in percent
    int FFadeStep = 0;
};

// The three pictures of a button with the caption in them, Width × Height
// design pixels drawn for Dpi: a light gradient face, a blue-tinted
// mouse-over face and a darker pressed face with the caption moved down and
// right by one pixel. In a contrast theme: the system's button face and
// text (grey text when not Enabled), and its highlight.
TButtonPictures MakeButtonPictures(std::string_view Caption, int Width = 90, int Height = 30, int Dpi = DesignDpi,
                                   bool Enabled = true);

}  // namespace dk
