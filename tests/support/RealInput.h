// Keys and mouse buttons as a person gives them: through the system's input
// queue, to whatever has the focus in the window in front or stands under
// the mouse, never to a window that the test chose. Used by the tests that
// drive windows in their own process and by those that drive the program's.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace dk::test {

inline INPUT KeyInput(WORD Key, wchar_t Character, DWORD Flags)
{
    INPUT Input{};
    Input.type = INPUT_KEYBOARD;
    Input.ki.wVk = Key;
    Input.ki.wScan = Character ? WORD(Character) : WORD(MapVirtualKeyW(Key, MAPVK_VK_TO_VSC));
    Input.ki.dwFlags = Flags;
    return Input;
}

// A key pressed (Down) or released alone: a modifier held around other input.
inline void SendKeyState(WORD Key, bool Down)
{
    INPUT Input = KeyInput(Key, 0, Down ? 0 : KEYEVENTF_KEYUP);
    SendInput(1, &Input, sizeof Input);
}

// A key pressed and released, with Alt held around it when asked. Arrow
// and editing keys are sent as the extended keys they are on a keyboard.
inline void SendKey(WORD Key, bool Alt = false)
{
    const bool Extended = Key == VK_HOME || Key == VK_END || Key == VK_DELETE || Key == VK_INSERT ||
                          Key == VK_PRIOR || Key == VK_NEXT || (Key >= VK_LEFT && Key <= VK_DOWN);
    const DWORD Flags = Extended ? KEYEVENTF_EXTENDEDKEY : 0;
    std::vector<INPUT> Keys;
    if (Alt) Keys.push_back(KeyInput(VK_MENU, 0, 0));
    Keys.push_back(KeyInput(Key, 0, Flags));
    Keys.push_back(KeyInput(Key, 0, Flags | KEYEVENTF_KEYUP));
    if (Alt) Keys.push_back(KeyInput(VK_MENU, 0, KEYEVENTF_KEYUP));
    SendInput(UINT(Keys.size()), Keys.data(), sizeof(INPUT));
}

// Characters typed one after the other, whatever keys they lie on, into
// whatever has the focus.
inline void SendText(const std::wstring& Text)
{
    std::vector<INPUT> Keys;
    for (wchar_t C : Text) {
        Keys.push_back(KeyInput(0, C, KEYEVENTF_UNICODE));
        Keys.push_back(KeyInput(0, C, KEYEVENTF_UNICODE | KEYEVENTF_KEYUP));
    }
    SendInput(UINT(Keys.size()), Keys.data(), sizeof(INPUT));
}

// The mouse at a point of the screen, with a button pressed or released
// there (MOUSEEVENTF_LEFTDOWN and the like; 0 moves it alone). The point
// goes with the button: when a window goes away from under the mouse, the
// display tells the program beneath where the pointer was, and under Wine
// that news can come after the mouse was moved and put the cursor back, so
// that a press without its point lands where the mouse was before (one
// press in six, tried with a window hidden just before it).
inline INPUT PointerInput(POINT Screen, DWORD Button)
{
    // Absolute points are in 65536ths of the primary screen, rounded up so
    // that they scale back to this very pixel.
    const LONG Width = GetSystemMetrics(SM_CXSCREEN), Height = GetSystemMetrics(SM_CYSCREEN);
    INPUT Input{};
    Input.type = INPUT_MOUSE;
    Input.mi.dx = LONG((int64_t(Screen.x) * 65536 + Width - 1) / Width);
    Input.mi.dy = LONG((int64_t(Screen.y) * 65536 + Height - 1) / Height);
    Input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | Button;
    return Input;
}

inline void SendPointer(POINT Screen, DWORD Button = 0)
{
    INPUT Input = PointerInput(Screen, Button);
    SendInput(1, &Input, sizeof Input);
}

// Clicks (two for a double-click) of the left button at a point of the
// screen: the mouse goes there first, and every press and release carries
// the point.
inline void SendClicks(POINT Screen, int Clicks = 1)
{
    SetCursorPos(Screen.x, Screen.y);
    std::vector<INPUT> Buttons;
    for (int i = 0; i < Clicks; ++i) {
        Buttons.push_back(PointerInput(Screen, MOUSEEVENTF_LEFTDOWN));
        Buttons.push_back(PointerInput(Screen, MOUSEEVENTF_LEFTUP));
    }
    SendInput(UINT(Buttons.size()), Buttons.data(), sizeof(INPUT));
}

// The same at a point of a window's client area.
inline void SendClicksAt(HWND Window, int X, int Y, int Clicks = 1)
{
    POINT P{X, Y};
    ClientToScreen(Window, &P);
    SendClicks(P, Clicks);
}

}  // namespace dk::test
