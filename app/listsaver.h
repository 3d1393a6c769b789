// Keeps files.dat up with the safe list while the program runs, so that a
// kill, a power cut or the end of the session loses at most the last
// second's changes. A change is written at once when the last write is a
// second old or more, and otherwise when that second has passed; Flush
// writes what is still unwritten (the end of a batch). Each write replaces
// the file whole, or leaves it as it was.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "classlib/Timers.h"

namespace dk {

class TListSaver {
public:
    using TClock = std::chrono::steady_clock;

    // Write writes the whole list and raises when it cannot. Now is the
    // clock (tests give their own).
    explicit TListSaver(std::function<void()> Write, std::chrono::milliseconds Interval = std::chrono::seconds(1),
                        std::function<TClock::time_point()> Now = TClock::now);

    // The list changed; on the user-interface thread. Raises nothing: a
    // failed write is kept in Failure and tried again.
    void Changed();
    // Writes now if a change is unwritten. Raises what the write raised.
    void Flush();
    // From now on every change is written at once (the session ends).
    void WriteEveryChange() { FEveryChange = true; }

    bool Unwritten() const { return FUnwritten; }
    // Why the last write failed; "" once one succeeded.
    const std::string& Failure() const { return FFailure; }

private:
    void Write();
    void TryWrite() noexcept;

    std::function<void()> FWrite;
    std::chrono::milliseconds FInterval;
    std::function<TClock::time_point()> FNow;
    TClock::time_point FLastWrite{};
    bool FUnwritten = false;
    bool FEveryChange = false;
    std::string FFailure;
    TTimer FTimer;
};

}  // namespace dk
