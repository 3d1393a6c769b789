// The picture of a window as it is on the screen, frame included, for the
// tools that take pictures of the program's windows.
#pragma once

#include <windows.h>

#include <string>

#include "classlib/Graphics.h"
#include "classlib/Handles.h"

namespace dk {

// Copies the window as it is on the screen into a .bmp file.
inline void SaveWindow(HWND Window, const std::string& Path)
{
    RECT R;
    GetWindowRect(Window, &R);
    TBitmap Shot(R.right - R.left, R.bottom - R.top);
    const TWindowDC Screen = WindowDC(nullptr);
    BitBlt(Shot.DC(), 0, 0, Shot.Width(), Shot.Height(), Screen.Get(), R.left, R.top, SRCCOPY);
    Shot.SaveToFile(Path);
}

}  // namespace dk
