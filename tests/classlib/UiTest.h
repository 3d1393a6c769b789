// Helpers for tests that drive windows with real messages.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "classlib/Application.h"
#include "classlib/Graphics.h"

namespace dk::test {

// Handles messages until Done() holds or the deadline passes; returns Done().
inline bool PumpUntil(const std::function<bool()>& Done, int TimeoutMs = 5000)
{
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    while (!Done()) {
        if (std::chrono::steady_clock::now() > Deadline) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        Application().ProcessMessages();
    }
    return true;
}

inline void PumpPending() { Application().ProcessMessages(); }

inline LRESULT SendMouse(HWND Window, UINT Msg, int X, int Y, WPARAM Keys = 0)
{
    return SendMessageA(Window, Msg, Keys, MAKELPARAM(X, Y));
}

// The colour on the window's surface.
inline COLORREF ScreenPixel(HWND Window, int X, int Y)
{
    HDC DC = GetDC(Window);
    const COLORREF Color = GetPixel(DC, X, Y);
    ReleaseDC(Window, DC);
    return Color;
}

inline TBitmap Solid(int Width, int Height, COLORREF Color)
{
    TBitmap Bitmap(Width, Height);
    for (int Y = 0; Y < Height; ++Y) {
        uint8_t* Row = Bitmap.ScanLine(Y);
        for (int X = 0; X < Width; ++X) {
            Row[3 * X] = GetBValue(Color);
            Row[3 * X + 1] = GetGValue(Color);
            Row[3 * X + 2] = GetRValue(Color);
        }
    }
    return Bitmap;
}

// Records the error box's messages instead of showing them.
class TExceptionRecorder {
public:
    TExceptionRecorder()
    {
        Application().OnException = [this](const std::string& Message) { Messages.push_back(Message); };
    }
    ~TExceptionRecorder() { Application().OnException = nullptr; }
    std::vector<std::string> Messages;
};

}  // namespace dk::test

namespace dk::test {

// Under Wine on a bare X server (no window manager) every shown window
// waits two seconds for a manager that never answers. Windows that Wine
// leaves unmanaged do not; the setting is per program and read when the
// first window is made, so this runs before any test.
inline const bool UnmanagedUnderWine = [] {
    if (!GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version")) return false;
    char Name[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, Name, MAX_PATH);
    std::string Program = Name;
    Program = Program.substr(Program.find_last_of("\\/") + 1);
    const std::string Key = "Software\\Wine\\AppDefaults\\" + Program + "\\X11 Driver";
    HKEY Handle;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, Key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &Handle, nullptr))
        return false;
    RegSetValueExA(Handle, "Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>("N"), 2);
    RegCloseKey(Handle);
    return true;
}();

}  // namespace dk::test
