// A timer component: raises OnTimer every Interval milliseconds while
// enabled, on the user-interface thread.
#pragma once

#include <windows.h>

#include <functional>

namespace dk {

class TTimer {
public:
    explicit TTimer(unsigned Interval = 1000);
    ~TTimer();
    TTimer(const TTimer&) = delete;
    TTimer& operator=(const TTimer&) = delete;

    unsigned Interval() const { return FInterval; }
    void SetInterval(unsigned Milliseconds);
    // Stopped at creation.
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);

    std::function<void()> OnTimer;

    // Delivers a WM_TIMER of the application's utility window.
    static void Dispatch(UINT_PTR Id);

private:
    void Update();

    UINT_PTR FId;
    unsigned FInterval;
    bool FEnabled = false;
    bool FRunning = false;
};

}  // namespace dk
