// Colours, fonts, canvases and 24-bit bitmaps over GDI.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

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
constexpr TColor clBlack = RGB(0, 0, 0);
constexpr TColor clWhite = RGB(255, 255, 255);
constexpr TColor clGray = RGB(128, 128, 128);
constexpr TColor clSilver = RGB(192, 192, 192);
constexpr TColor clRed = RGB(255, 0, 0);
constexpr TColor clBlue = RGB(0, 0, 255);

COLORREF ColorToRGB(TColor Color);

// A font description. Height is the character height in pixels.
struct TFont {
    std::string Name;
    int Height = 0;
    bool Bold = false;
    TColor Color = clWindowText;

    TGdiObject<HFONT> CreateHandle() const;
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

// Drawing on a device context that someone else owns.
class TCanvas {
public:
    explicit TCanvas(HDC DC) : FDC(DC) {}
    HDC Handle() const { return FDC; }

    TFont Font = DefaultFont();

    void FillRect(const RECT& R, TColor Color);
    void FrameRect(const RECT& R, TColor Color);
    // A vertical gradient from Top (first row) to Bottom (last row).
    void GradientFill(const RECT& R, TColor Top, TColor Bottom);
    void TextOut(int X, int Y, std::string_view Text);
    // DrawText in R with the DT_* Format, in Font, with a transparent background.
    void TextRect(RECT R, std::string_view Text, UINT Format);
    // A caption with its accelerator mark: the letter after '&' underlined,
    // "&&" drawn as one '&'.
    void CaptionRect(RECT R, std::string_view Caption, UINT Format);
    SIZE TextExtent(std::string_view Text);
    void Draw(int X, int Y, const TBitmap& Bitmap);
    TColor Pixel(int X, int Y) const { return GetPixel(FDC, X, Y); }

private:
    void DrawTextIn(RECT R, std::string_view Text, UINT Format);
    HDC FDC;
};

// A top-down 24-bit DIB section. Rows hold blue, green, red bytes per pixel
// and are padded to four bytes. Copies are deep.
class TBitmap {
public:
    TBitmap() = default;
    TBitmap(int Width, int Height);
    TBitmap(const TBitmap& Other);
    TBitmap& operator=(const TBitmap& Other);
    TBitmap(TBitmap&& Other) noexcept;
    TBitmap& operator=(TBitmap&& Other) noexcept;
    ~TBitmap();

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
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
    mutable TMemoryDC FDC;
    mutable TSelectObject FSelect;  // the bitmap in FDC
    std::unique_ptr<TCanvas> FCanvas;
};

}  // namespace dk
