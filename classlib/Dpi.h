// Pixels for the display. Every window is designed in pixels of a 96-dpi
// display; on a finer one each place, size and font height is scaled by
// dpi/96, here and only here, so that every part of the program rounds the
// same way. The program is per-monitor aware (v2): a window has the DPI of
// the monitor it stands on and is told when that changes (WM_DPICHANGED).
#pragma once

#include <windows.h>

namespace dk {

constexpr int DesignDpi = 96;

// Design pixels to pixels at Dpi, to the nearest.
int ScaleToDpi(int Value, int Dpi);
// Pixels at Dpi to the design pixels that cover them (rounded up): a size
// measured on the display whose scaled design size must hold it.
int DesignSize(int Pixels, int Dpi);
// Pixels at Dpi to design pixels, to the nearest: a place.
int DesignPlace(int Pixels, int Dpi);

// The DPI of the window (of its monitor, for a per-monitor aware program);
// the system's where the system knows no other (before Windows 10).
int WindowDpi(HWND Window);
// The DPI of the primary display.
int SystemDpi();

// The width and height that the frame of a window of these styles adds
// to its client area at Dpi.
SIZE FrameSize(DWORD Style, DWORD ExStyle, int Dpi);
// A system metric (SM_CXSMICON, …) at Dpi.
int SystemMetricForDpi(int Index, int Dpi);

}  // namespace dk
