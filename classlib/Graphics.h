// Colours, fonts, canvases and 24-bit bitmaps over GDI.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "classlib/Dpi.h"
#include "classlib/Handles.h"

namespace dk {

// A colour: either an RGB value or, with the high bit set, a system colour
// index (COLOR_*), resolved when it is used.
using TColor = uint32_t;
constexpr TColor clSystemColor = 0x80000000u;
constexpr TColor clNone = 0x1FFFFFFFu;  // "no colour of its own": take the parent's
constexpr TColor clBtnFace = clSystemColor | COLOR_BTNFACE;
constexpr TColor clWindow = clSystemColor | COLOR_WINDOW;
constexpr TColor clWindowText = clSystemColor | COLOR_WINDOWTEXT;
constexpr TColor clBtnText = clSystemColor | COLOR_BTNTEXT;
constexpr TColor clInfoBk = clSystemColor | COLOR_INFOBK;
constexpr TColor clHighlight = clSystemColor | COLOR_HIGHLIGHT;
constexpr TColor clHighlightText = clSystemColor | COLOR_HIGHLIGHTTEXT;
constexpr TColor clGrayText = clSystemColor | COLOR_GRAYTEXT;
constexpr TColor clBlack = RGB(0, 0, 0);
constexpr TColor clWhite = RGB(255, 255, 255);
constexpr TColor clGray = RGB(128, 128, 128);
constexpr TColor clSilver = RGB(192, 192, 192);
constexpr TColor clRed = RGB(255, 0, 0);
constexpr TColor clBlue = RGB(0, 0, 255);

COLORREF ColorToRGB(TColor Color);

// Whether a contrast theme is on: then the drawn parts take the system's
// colours (button face, text, highlight, grey text) instead of their own,
// so that every text and focus mark stays readable. Windows tells a change
// by WM_SETTINGCHANGE (SPI_SETHIGHCONTRAST) and WM_SYSCOLORCHANGE.
bool HighContrast();
// Wine never reports a contrast theme: tests that turn one on say so here
// (and set the system's colours and send the message, as Windows does).
void SetHighContrastForTesting(bool On);
// Own, or System while a contrast theme is on and Own is a colour of the
// program's own rather than one of the system's.
TColor ThemeColor(TColor Own, TColor System);

// A font description. Height is the character height in design pixels
// (at 96 dpi); the font is made for the DPI it is drawn at.
struct TFont {
    std::string Name;
    int Height = 0;
    bool Bold = false;
    TColor Color = clWindowText;

    TGdiObject<HFONT> CreateHandle(int Dpi = DesignDpi) const;
    bool operator==(const TFont&) const = default;
};

// The system's message font (Segoe UI on current Windows, Tahoma under Wine).
TFont DefaultFont();

// The program's icon, the MAINICON resource of the executable, drawn for
// Size × Size pixels; the system's application icon where the executable
// has none (test programs). Loaded once per size, on the user-interface
// thread, and kept for the life of the process: callers do not destroy it.
HICON ProgramIcon(int Size);

class TBitmap;

// Drawing on a device context that someone else owns, at a DPI. Places,
// sizes and font heights are given in design pixels (96 dpi) and drawn
// scaled to the canvas's DPI, so that a picture drawn for 192 dpi is sharp
// where a stretched one would be blurred. Handle() and Pixel() are in the
// device's own pixels.
class TCanvas {
public:
    explicit TCanvas(HDC DC, int Dpi = DesignDpi) : FDC(DC), FDpi(Dpi) {}
    HDC Handle() const { return FDC; }
    int Dpi() const { return FDpi; }
    // Design pixels to the device's.
    int Scaled(int Value) const { return ScaleToDpi(Value, FDpi); }
    RECT Scaled(const RECT& R) const { return RECT{Scaled(R.left), Scaled(R.top), Scaled(R.right), Scaled(R.bottom)}; }

    TFont Font = DefaultFont();

    void FillRect(const RECT& R, TColor Color);
    // A frame one design pixel wide.
    void FrameRect(const RECT& R, TColor Color);
    // A vertical gradient from Top (first row) to Bottom (last row).
    void GradientFill(const RECT& R, TColor Top, TColor Bottom);
    void TextOut(int X, int Y, std::string_view Text);
    // DrawText in R with the DT_* Format, in Font, with a transparent background.
    void TextRect(RECT R, std::string_view Text, UINT Format);
    // A caption with its accelerator mark: the letter after '&' underlined,
    // "&&" drawn as one '&'.
    void CaptionRect(RECT R, std::string_view Caption, UINT Format);
    // In design pixels, rounded up.
    SIZE TextExtent(std::string_view Text);
    // The bitmap at its own size in pixels (made for this DPI), its top-left
    // corner at X, Y.
    void Draw(int X, int Y, const TBitmap& Bitmap);
    TColor Pixel(int X, int Y) const { return GetPixel(FDC, X, Y); }

private:
    void DrawTextIn(RECT R, std::string_view Text, UINT Format);
    HDC FDC;
    int FDpi;
};

// A top-down 24-bit DIB section. Rows hold blue, green, red bytes per pixel
// and are padded to four bytes. Copies are deep.
class TBitmap {
public:
    TBitmap() = default;
    TBitmap(int Width, int Height);
    // A picture designed Width × Height pixels at 96 dpi, made for Dpi: its
    // pixels are the scaled size and its canvas draws at Dpi.
    TBitmap(int Width, int Height, int Dpi);
    TBitmap(const TBitmap& Other);
    TBitmap& operator=(const TBitmap& Other);
    TBitmap(TBitmap&& Other) noexcept;
    TBitmap& operator=(TBitmap&& Other) noexcept;
    ~TBitmap();

    // In pixels.
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    int Dpi() const { return FDpi; }
    bool Empty() const { return FWidth == 0 || FHeight == 0; }
    // Gives the bitmap a new size; its pixels are then black. Same size: no change.
    void SetSize(int Width, int Height);
    void SetWidth(int Width) { SetSize(Width, FHeight); }
    void SetHeight(int Height) { SetSize(FWidth, Height); }

    // The bytes of row Y (0 = top); 3 × Width of them are pixels.
    uint8_t* ScanLine(int Y);
    const uint8_t* ScanLine(int Y) const;
    // The colour of one pixel (for checks; slow).
    TColor Pixel(int X, int Y) const;

    // A canvas on the bitmap. Flush GDI (ScanLine does) before reading rows.
    TCanvas& Canvas();
    HBITMAP Handle() const { return FHandle.Get(); }
    HDC DC() const;  // memory DC with the bitmap selected, made on demand

    // Writes a .bmp file (used by the demo's screenshot).
    void SaveToFile(const std::string& Path) const;

private:
    void Release();
    int RowBytes() const { return (FWidth * 3 + 3) & ~3; }

    TGdiObject<HBITMAP> FHandle;
    uint8_t* FBits = nullptr;
    int FWidth = 0;
    int FHeight = 0;
    int FDpi = DesignDpi;
    mutable TMemoryDC FDC;
    mutable TSelectObject FSelect;  // the bitmap in FDC
    std::unique_ptr<TCanvas> FCanvas;
};

}  // namespace dk
