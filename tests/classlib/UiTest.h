// Helpers for tests that drive windows with real messages.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "RealInput.h"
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

// Brings the window's top-level window in front, as a person's click on
// its caption does: the keys sent then go to its focus. False when it
// could not come in front.
inline bool InFront(HWND Window)
{
    const HWND Root = GetAncestor(Window, GA_ROOT);
    if (GetForegroundWindow() != Root) SetForegroundWindow(Root);
    return PumpUntil([Root] { return GetForegroundWindow() == Root; });
}

// A key pressed and released with the window in front, as a person
// presses it: it goes to whatever has the focus there. False when the
// window could not come in front. The caller waits for what it does.
inline bool PressKey(HWND Window, WORD Key, bool Alt = false)
{
    if (!InFront(Window)) return false;
    SendKey(Key, Alt);
    return true;
}

// A person's click in the middle of a control, with its window in front.
// False when the window could not come in front. The caller waits for what
// it does.
inline bool ClickOn(HWND Control)
{
    if (!InFront(Control)) return false;
    RECT Place{};
    GetClientRect(Control, &Place);
    SendClicksAt(Control, (Place.left + Place.right) / 2, (Place.top + Place.bottom) / 2);
    return true;
}

// Pumps until this thread has handled the keys and clicks sent so far and
// the messages their handling posted (the characters of keys among them).
// Input comes after posted messages, so a mark posted behind it would be
// reached first: this waits for the thread's queue to hold neither.
inline bool PumpInput()
{
    return PumpUntil([] { return HIWORD(GetQueueStatus(QS_INPUT | QS_POSTMESSAGE)) == 0; });
}

inline LRESULT SendMouse(HWND Window, UINT Msg, int X, int Y, WPARAM Keys = 0)
{
    return SendMessageW(Window, Msg, Keys, MAKELPARAM(X, Y));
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
