/*
 * Paints from back to front: the whole area, the title band, the line under it, then the name; the
 * full-size fill done later would cover the rest.
 */
#include "app/background.h"

namespace dk {

TBitmap MainBackground(int Width, int Height, int Dpi)
{
    TBitmap Picture(Width, Height, Dpi);
    TCanvas& Canvas = Picture.Canvas();
    if (HighContrast()) {
        Canvas.FillRect(RECT{0, 0, Width, Height}, clBtnFace);
        Canvas.FillRect(RECT{0, 0, Width, 38}, clHighlight);
        Canvas.FillRect(RECT{0, 38, Width, 40}, clBtnText);
        // clHighlightText is the system's partner to the clHighlight band, so change both
        // together.
        Canvas.Font = TFont{"Tahoma", 19, true, clHighlightText};
        Canvas.TextOut(14, 8, "Dorva Kess");
        return Picture;
    }
    Canvas.GradientFill(RECT{0, 0, Width, Height}, RGB(246, 248, 251), RGB(219, 226, 235));
    Canvas.GradientFill(RECT{0, 0, Width, 38}, RGB(38, 56, 82), RGB(50, 72, 104));
    // Starts at the band's lower edge, 40 - 38 = 2 design pixels high.
    Canvas.FillRect(RECT{0, 38, Width, 40}, RGB(86, 138, 198));
    Canvas.Font = TFont{"Tahoma", 19, true, RGB(240, 244, 250)};
    Canvas.TextOut(14, 8, "Dorva Kess");
    return Picture;
}

}  // namespace dk
