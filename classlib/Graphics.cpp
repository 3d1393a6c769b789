/*
 * Resolves colours and fonts for GDI, draws on a device context in design pixels, and keeps 24-bit
 * pictures in memory that GDI and plain code can both write. TCanvas scales places and looks up
 * system colours only at the moment of drawing, so one description serves every DPI and colour
 * scheme. TBitmap owns the pixels and makes its memory DC and canvas on demand, the canvas on top
 * of the DC. GDI may batch its drawing, so the pixel memory is touched directly only after
 * GdiFlush.
 */
#include "classlib/Graphics.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "classlib/Encoding.h"
#include "classlib/Exceptions.h"
#include "classlib/Streams.h"

namespace dk {

COLORREF ColorToRGB(TColor Color)
{
    // The low byte is the COLOR_* index. clNone lacks the high bit and so comes out as plain
    // white.
    if (Color & clSystemColor) return GetSysColor(int(Color & 0xFF));
    return Color & 0xFFFFFF;
}

namespace {
bool ContrastForTesting = false;
}

bool HighContrast()
{
    if (ContrastForTesting) return true;
    HIGHCONTRASTW Contrast{};
    Contrast.cbSize = sizeof Contrast;
    // A failed query counts as no contrast theme.
    return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof Contrast, &Contrast, 0) &&
           (Contrast.dwFlags & HCF_HIGHCONTRASTON);
}

void SetHighContrastForTesting(bool On) { ContrastForTesting = On; }

// A system colour passes through unchanged without asking for the theme, since it already follows
// it.
TColor ThemeColor(TColor Own, TColor System) { return (Own & clSystemColor) || !HighContrast() ? Own : System; }

TGdiObject<HFONT> TFont::CreateHandle(int Dpi) const
{
    LOGFONTW Log{};
    // A Height of 13 at 192 dpi gives -26.
    Log.lfHeight = -ScaleToDpi(Height, Dpi);  // negative: character height, not cell height
    Log.lfWeight = Bold ? FW_BOLD : FW_NORMAL;
    Log.lfCharSet = DEFAULT_CHARSET;
    Log.lfQuality = CLEARTYPE_QUALITY;
    lstrcpynW(Log.lfFaceName, WideText(Name).c_str(), LF_FACESIZE);
    return TGdiObject<HFONT>(CreateFontIndirectW(&Log));
}

TFont DefaultFont()
{
    // Worked out on the first call and then kept, so a later change of the system's message font
    // is not picked up.
    static const TFont Font = [] {
        TFont F{"Tahoma", 13};
        NONCLIENTMETRICSW Metrics{};
        Metrics.cbSize = sizeof Metrics;
        if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof Metrics, &Metrics, 0)) {
            F.Name = Utf8Text(Metrics.lfMessageFont.lfFaceName);
            F.Height = std::abs(Metrics.lfMessageFont.lfHeight);
            // For example, a cell height of 20 becomes a character height of 16.
            if (Metrics.lfMessageFont.lfHeight > 0) F.Height = F.Height * 3 / 4 + 1;  // cell height given
            // The system sizes its font for the primary display; a font
            // here is described in design pixels and made for each window's
            // DPI, so the height goes back to what it is at 96 dpi.
            F.Height = DesignPlace(F.Height, SystemDpi());
        }
        if (F.Height < 11) F.Height = 11;
        return F;
    }();
    return Font;
}

HICON ProgramIcon(int Size)
{
    static std::map<int, HICON> Loaded;
    // A new size starts as a null entry, and the reference stores the loaded icon in the map. If
    // both loads fail the entry stays null and the next call tries again.
    HICON& Icon = Loaded[Size];
    if (!Icon) {
        // Not LR_SHARED, which is meant for the system's standard sizes: a
        // shared icon can come back in the size it was first loaded in.
        Icon = static_cast<HICON>(
            LoadImageW(GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON, Size, Size, LR_DEFAULTCOLOR));
        // IDI_APPLICATION is given as 8-bit text, but it is only a number.
        if (!Icon) Icon = LoadIconW(nullptr, MAKEINTRESOURCEW(LOWORD(reinterpret_cast<ULONG_PTR>(IDI_APPLICATION))));
    }
    return Icon;
}

// --- TCanvas ---

namespace {

void FillPixels(HDC DC, const RECT& R, COLORREF Color)
{
    // DC_BRUSH is a stock object that takes its colour from the DC, so no brush has to be created
    // or deleted.
    SetDCBrushColor(DC, Color);
    ::FillRect(DC, &R, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

}  // namespace

void TCanvas::FillRect(const RECT& R, TColor Color) { FillPixels(FDC, Scaled(R), ColorToRGB(Color)); }

void TCanvas::FrameRect(const RECT& R, TColor Color)
{
    const RECT P = Scaled(R);
    const int Line = std::max(1, Scaled(1));
    const COLORREF C = ColorToRGB(Color);
    FillPixels(FDC, RECT{P.left, P.top, P.right, std::min(P.top + Line, P.bottom)}, C);
    FillPixels(FDC, RECT{P.left, std::max(P.bottom - Line, P.top), P.right, P.bottom}, C);
    FillPixels(FDC, RECT{P.left, P.top, std::min(P.left + Line, P.right), P.bottom}, C);
    FillPixels(FDC, RECT{std::max(P.right - Line, P.left), P.top, P.right, P.bottom}, C);
}

void TCanvas::GradientFill(const RECT& R, TColor Top, TColor Bottom)
{
    const COLORREF A = ColorToRGB(Top), B = ColorToRGB(Bottom);
    const RECT P = Scaled(R);
    const int Rows = P.bottom - P.top;
    for (int i = 0; i < Rows; ++i) {
        // Both ends are exact: 0 to 100 over five rows gives 0, 25, 50, 75, 100. A single row
        // takes the top colour, which avoids dividing by zero.
        auto Mix = [&](int a, int b) { return Rows > 1 ? a + (b - a) * i / (Rows - 1) : a; };
        const COLORREF C =
            RGB(Mix(GetRValue(A), GetRValue(B)), Mix(GetGValue(A), GetGValue(B)), Mix(GetBValue(A), GetBValue(B)));
        FillPixels(FDC, RECT{P.left, P.top + i, P.right, P.top + i + 1}, C);
    }
}

void TCanvas::TextOut(int X, int Y, std::string_view Text)
{
    // The rectangle only anchors the top-left corner; DT_NOCLIP keeps its far edges from cutting
    // the text.
    TextRect(RECT{X, Y, X + 0x3FFF, Y + 0x3FFF}, Text, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOCLIP);
}

void TCanvas::TextRect(RECT R, std::string_view Text, UINT Format) { DrawTextIn(R, Text, Format | DT_NOPREFIX); }

void TCanvas::CaptionRect(RECT R, std::string_view Caption, UINT Format)
{
    // These flags would hide or disable the accelerator mark, so they are removed even when the
    // caller passes them.
    DrawTextIn(R, Caption, Format & ~UINT(DT_NOPREFIX | DT_HIDEPREFIX | DT_PREFIXONLY));
}

void TCanvas::DrawTextIn(RECT R, std::string_view Text, UINT Format)
{
    auto Handle = Font.CreateHandle(FDpi);
    // Select is declared after Handle and so destroyed before it: a font must not be deleted while
    // it is selected into a DC.
    const TSelectObject Select = SelectInto(FDC, Handle.Get());
    SetBkMode(FDC, TRANSPARENT);
    SetTextColor(FDC, ColorToRGB(Font.Color));
    const std::wstring Wide = WideText(Text);
    // DrawTextW may alter P, as with DT_CALCRECT, but the caller never sees that; TextExtent is
    // the way to measure.
    RECT P = Scaled(R);
    DrawTextW(FDC, Wide.data(), int(Wide.size()), &P, Format);
}

SIZE TCanvas::TextExtent(std::string_view Text)
{
    auto Handle = Font.CreateHandle(FDpi);
    const TSelectObject Select = SelectInto(FDC, Handle.Get());
    const std::wstring Wide = WideText(Text);
    SIZE Size{};
    GetTextExtentPoint32W(FDC, Wide.data(), int(Wide.size()), &Size);
    // Measured with the font at the device's DPI, then converted back: 100 pixels at 144 dpi
    // become 67. Line breaks are not honoured, and '&' counts as a character.
    return SIZE{DesignSize(Size.cx, FDpi), DesignSize(Size.cy, FDpi)};
}

void TCanvas::Draw(int X, int Y, const TBitmap& Bitmap)
{
    if (Bitmap.Empty()) return;
    // Only the position is scaled. At 192 dpi, X = 10 lands on pixel 20, while a bitmap 64 pixels
    // wide still covers 64.
    BitBlt(FDC, Scaled(X), Scaled(Y), Bitmap.Width(), Bitmap.Height(), Bitmap.DC(), 0, 0, SRCCOPY);
}

// --- TBitmap ---

TBitmap::TBitmap(int Width, int Height) { SetSize(Width, Height); }

TBitmap::TBitmap(int Width, int Height, int Dpi) : FDpi(Dpi)
{
    SetSize(ScaleToDpi(Width, Dpi), ScaleToDpi(Height, Dpi));
}

TBitmap::TBitmap(const TBitmap& Other) { *this = Other; }

TBitmap& TBitmap::operator=(const TBitmap& Other)
{
    if (this == &Other) return *this;
    // With equal sizes this does nothing, so the existing pixels, DC and canvas are reused; that
    // is why a differing DPI has to drop the canvas separately.
    SetSize(Other.FWidth, Other.FHeight);
    if (FDpi != Other.FDpi) {
        FDpi = Other.FDpi;
        FCanvas.reset();  // made again, for the new DPI
    }
    if (!Empty()) {
        GdiFlush();
        std::memcpy(FBits, Other.FBits, size_t(RowBytes()) * FHeight);
    }
    return *this;
}

TBitmap::TBitmap(TBitmap&& Other) noexcept { *this = std::move(Other); }

TBitmap& TBitmap::operator=(TBitmap&& Other) noexcept
{
    if (this == &Other) return *this;
    Release();
    FHandle = std::move(Other.FHandle);
    FBits = std::exchange(Other.FBits, nullptr);
    FWidth = std::exchange(Other.FWidth, 0);
    FHeight = std::exchange(Other.FHeight, 0);
    FDpi = std::exchange(Other.FDpi, DesignDpi);
    FDC = std::move(Other.FDC);
    FSelect = std::move(Other.FSelect);
    // The canvas holds the raw HDC, so it has to move together with the DC it draws on.
    FCanvas = std::move(Other.FCanvas);
    return *this;
}

TBitmap::~TBitmap() { Release(); }

// The order matters: the canvas uses the DC, and a bitmap cannot be deleted while it is selected
// into one. FDpi is kept, so a resized bitmap still draws at its DPI.
void TBitmap::Release()
{
    FCanvas.reset();
    FSelect.Reset();
    FDC.Reset();
    FHandle.Reset();
    FBits = nullptr;
    FWidth = FHeight = 0;
}

void TBitmap::SetSize(int Width, int Height)
{
    Width = std::max(Width, 0);
    Height = std::max(Height, 0);
    // Any real change of size invalidates row pointers, the DC and the canvas reference obtained
    // earlier.
    if (Width == FWidth && Height == FHeight) return;
    Release();
    // A lone dimension is remembered without pixels: SetWidth(100) on a new bitmap gives 100 × 0,
    // and SetHeight(50) then creates 100 × 50.
    if (Width == 0 || Height == 0) {
        FWidth = Width;
        FHeight = Height;
        return;
    }
    BITMAPINFO Info{};
    Info.bmiHeader.biSize = sizeof Info.bmiHeader;
    Info.bmiHeader.biWidth = Width;
    Info.bmiHeader.biHeight = -Height;  // top-down: row 0 first
    Info.bmiHeader.biPlanes = 1;
    Info.bmiHeader.biBitCount = 24;
    Info.bmiHeader.biCompression = BI_RGB;
    void* Bits = nullptr;
    FHandle.Reset(CreateDIBSection(nullptr, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0));
    // Release has already run, so after this exception the bitmap is empty and its former picture
    // is gone.
    if (!FHandle) throw EOutOfResources();
    FBits = static_cast<uint8_t*>(Bits);
    FWidth = Width;
    FHeight = Height;
    std::memset(FBits, 0, size_t(RowBytes()) * FHeight);
}

uint8_t* TBitmap::ScanLine(int Y)
{
    if (Y < 0 || Y >= FHeight || Empty()) throw EInvalidGraphicOperation();
    GdiFlush();
    // Rows are padded: a width of 5 needs 15 bytes but takes 16, so row 2 starts at byte 32.
    // Drawing done after this call needs another flush before the row is read.
    return FBits + size_t(Y) * RowBytes();
}

const uint8_t* TBitmap::ScanLine(int Y) const { return const_cast<TBitmap*>(this)->ScanLine(Y); }

TColor TBitmap::Pixel(int X, int Y) const
{
    // ScanLine checks Y; X needs its own check, since a wrong one would read padding or another
    // row.
    if (X < 0 || X >= FWidth) throw EInvalidGraphicOperation();
    const uint8_t* P = ScanLine(Y) + 3 * X;
    return RGB(P[2], P[1], P[0]);
}

HDC TBitmap::DC() const
{
    // A bitmap can be selected into only one DC at a time, so this one is kept and handed out
    // again. An empty bitmap has no handle and gets none made.
    if (!FDC && FHandle) {
        FDC = CompatibleDC();
        if (!FDC) throw EOutOfResources();
        FSelect = SelectInto(FDC.Get(), FHandle.Get());
    }
    return FDC.Get();
}

TCanvas& TBitmap::Canvas()
{
    if (Empty()) throw EInvalidGraphicOperation();
    if (!FCanvas) FCanvas = std::make_unique<TCanvas>(DC(), FDpi);
    return *FCanvas;
}

void TBitmap::SaveToFile(const std::string& Path) const
{
    BITMAPFILEHEADER File{};
    BITMAPINFOHEADER Info{};
    const uint32_t Size = uint32_t(RowBytes()) * FHeight;
    File.bfType = 0x4D42;
    File.bfOffBits = sizeof File + sizeof Info;
    File.bfSize = File.bfOffBits + Size;
    Info.biSize = sizeof Info;
    Info.biWidth = FWidth;
    // Negative as in SetSize, so the rows can be written in memory order without flipping.
    Info.biHeight = -FHeight;
    Info.biPlanes = 1;
    Info.biBitCount = 24;
    TFileStream Out(Path, TFileMode::Create);
    Out.WriteFully(&File, sizeof File);
    Out.WriteFully(&Info, sizeof Info);
    // An empty bitmap yields a file of just the two headers.
    if (!Empty()) {
        GdiFlush();
        Out.WriteFully(FBits, Size);
    }
}

}  // namespace dk
