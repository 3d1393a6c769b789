/*
 * Drives timers through the Win32 timers of the application's utility window. The constructor
 * enters the object in a map under a new id, Update sets or kills the system timer of that id, and
 * Dispatch looks the id up to call OnTimer.
 */
#include "classlib/Timers.h"

#include <map>

#include "classlib/Application.h"
#include "classlib/Exceptions.h"

namespace dk {

namespace {
// Live timers by id; ids are never reused, so a late WM_TIMER of a dead
// timer finds nothing.
std::map<UINT_PTR, TTimer*>& Timers()
{
    static std::map<UINT_PTR, TTimer*> Map;
    return Map;
}
UINT_PTR NextId = 0;
}  // namespace

TTimer::TTimer(unsigned Interval) : FId(++NextId), FInterval(Interval) { Timers()[FId] = this; }

TTimer::~TTimer()
{
    if (FRunning) KillTimer(Application().UtilityWindow(), FId);
    Timers().erase(FId);
}

void TTimer::SetInterval(unsigned Milliseconds)
{
    FInterval = Milliseconds;
    Update();
}

void TTimer::SetEnabled(bool Value)
{
    FEnabled = Value;
    Update();
}

void TTimer::Update()
{
    HWND Window = Application().UtilityWindow();
    if (FRunning) KillTimer(Window, FId);
    // Cleared before SetTimer, so that after a throw the destructor kills nothing.
    FRunning = false;
    if (FEnabled && FInterval > 0) {
        if (!SetTimer(Window, FId, FInterval, nullptr)) throw EOutOfResources();
        FRunning = true;
    }
}

void TTimer::Dispatch(UINT_PTR Id)
{
    auto It = Timers().find(Id);
    // KillTimer leaves a WM_TIMER that is already posted; the FEnabled test drops it.
    if (It != Timers().end() && It->second->FEnabled && It->second->OnTimer) It->second->OnTimer();
}

}  // namespace dk
