#include "app/listsaver.h"

#include <exception>

namespace dk {

TListSaver::TListSaver(std::function<void()> Write, std::chrono::milliseconds Interval,
                       std::function<TClock::time_point()> Now)
    : FWrite(std::move(Write)), FInterval(Interval), FNow(std::move(Now)), FLastWrite(FNow() - Interval)
{
    FTimer.OnTimer = [this] {
        FTimer.SetEnabled(false);
        if (FUnwritten) TryWrite();
    };
}

void TListSaver::Changed()
{
    FUnwritten = true;
    const auto Since = FNow() - FLastWrite;
    if (FEveryChange || Since >= FInterval) return TryWrite();
    if (FTimer.Enabled()) return;
    // The rest of the second, and at least one tick of the timer.
    const auto Rest = std::chrono::duration_cast<std::chrono::milliseconds>(FInterval - Since).count();
    FTimer.SetInterval(unsigned(Rest > 0 ? Rest : 1));
    FTimer.SetEnabled(true);
}

void TListSaver::Flush()
{
    if (FUnwritten) Write();
}

void TListSaver::Write()
{
    FTimer.SetEnabled(false);
    // Whether it works or not, the next try waits its second: a disk that
    // refuses the list is not asked again for every file.
    FLastWrite = FNow();
    try {
        FWrite();
    } catch (const std::exception& Error) {
        FFailure = Error.what();
        throw;
    }
    FUnwritten = false;
    FFailure.clear();
}

void TListSaver::TryWrite() noexcept
{
    try {
        Write();
    } catch (...) {
        // Kept in Failure and still unwritten: the next change, the timer
        // or the end of the batch tries again.
    }
}

}  // namespace dk
