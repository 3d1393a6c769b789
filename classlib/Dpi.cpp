/*
 * Converts between design pixels and display pixels, and asks the system for DPI, frame sizes and
 * metrics. The per-monitor calls are looked up at run time instead of linked, and each user of one
 * tests its pointer and falls back to the older system-wide call when it is null.
 */
#include "classlib/Dpi.h"

#include <cstdint>

namespace dk {

namespace {

// The per-monitor functions of Windows 10 (1607 and later), looked up once:
// older systems have one DPI for everything.
struct TDpiFunctions {
    UINT(WINAPI* GetDpiForWindow)(HWND) = nullptr;
    BOOL(WINAPI* AdjustWindowRectExForDpi)(RECT*, DWORD, BOOL, DWORD, UINT) = nullptr;
    int(WINAPI* GetSystemMetricsForDpi)(int, UINT) = nullptr;

    TDpiFunctions()
    {
        const HMODULE User = GetModuleHandleW(L"user32.dll");
        if (!User) return;
        Load(User, "GetDpiForWindow", GetDpiForWindow);
        Load(User, "AdjustWindowRectExForDpi", AdjustWindowRectExForDpi);
        Load(User, "GetSystemMetricsForDpi", GetSystemMetricsForDpi);
    }

    template <typename F>
    static void Load(HMODULE Module, const char* Name, F& Function)
    {
        // An export that user32 lacks leaves null here, which is what the callers test.
        Function = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(Module, Name)));
    }
};

const TDpiFunctions& Functions()
{
    static const TDpiFunctions Loaded;
    return Loaded;
}

}  // namespace

int ScaleToDpi(int Value, int Dpi) { return Dpi == DesignDpi ? Value : MulDiv(Value, Dpi, DesignDpi); }

int DesignSize(int Pixels, int Dpi)
{
    if (Dpi == DesignDpi || Pixels <= 0) return Pixels;
    // Adding Dpi - 1 rounds up. At 288 dpi, 100 pixels give 34, which scales back to 102; the
    // nearest, 33, would give 99 and be too small. The 64-bit product cannot overflow.
    return int((int64_t(Pixels) * DesignDpi + Dpi - 1) / Dpi);
}

int DesignPlace(int Pixels, int Dpi) { return Dpi == DesignDpi ? Pixels : MulDiv(Pixels, DesignDpi, Dpi); }

int SystemDpi()
{
    const HDC Screen = GetDC(nullptr);
    const int Dpi = Screen ? GetDeviceCaps(Screen, LOGPIXELSY) : DesignDpi;
    if (Screen) ReleaseDC(nullptr, Screen);
    return Dpi > 0 ? Dpi : DesignDpi;
}

int WindowDpi(HWND Window)
{
    // GetDpiForWindow gives 0 for an invalid window, which then gets the system's DPI.
    if (Window && Functions().GetDpiForWindow)
        if (const UINT Dpi = Functions().GetDpiForWindow(Window)) return int(Dpi);
    return SystemDpi();
}

SIZE FrameSize(DWORD Style, DWORD ExStyle, int Dpi)
{
    RECT R{0, 0, 0, 0};
    // The empty client rectangle is grown outwards by the frame, so its final width and height are
    // the frame's own. FALSE means no menu bar is counted.
    if (Functions().AdjustWindowRectExForDpi) Functions().AdjustWindowRectExForDpi(&R, Style, FALSE, ExStyle, UINT(Dpi));
    else AdjustWindowRectEx(&R, Style, FALSE, ExStyle);
    return SIZE{R.right - R.left, R.bottom - R.top};
}

int SystemMetricForDpi(int Index, int Dpi)
{
    if (Functions().GetSystemMetricsForDpi) return Functions().GetSystemMetricsForDpi(Index, UINT(Dpi));
    return MulDiv(GetSystemMetrics(Index), Dpi, SystemDpi());
}

}  // namespace dk
