#include "app/batches.h"

#include <windows.h>

#include "app/password.h"
#include "app/passwordrecord.h"
#include "base/wipe.h"
#include "classlib/Application.h"

namespace dk {

namespace {

// An empty entry names no file: it is skipped, wherever a list comes from.
std::vector<std::string> Named(std::vector<std::string> Paths)
{
    std::erase(Paths, std::string());
    return Paths;
}

}  // namespace

TBatches::TBatches(TStringList& SafeList) : FSafeList(SafeList) {}

TBatches::~TBatches() { StopAll(); }

uint64_t TBatches::Open(Tburner& Progress, const std::vector<std::string>& CommandLine)
{
    FProgress = &Progress;
    Progress.OnCancel = [this] { Cancel(); };
    if (std::vector<std::string> Paths = Named(CommandLine); !Paths.empty()) {
        FQueue.push_front(TRequest{++FLastId, std::move(Paths)});
        FOutcomes[FLastId] = TOutcome::Pending;
    }
    // Each is taken in turn before any runs. One that comes while the user
    // is asked about another is kept behind them and taken in its turn.
    for (size_t i = 0; i < FQueue.size();) {
        if (Take(FQueue[i].Paths)) {
            ++i;
            continue;
        }
        Settle(FQueue[i].Id, TOutcome::Dropped);
        FQueue.erase(FQueue.begin() + ptrdiff_t(i));
    }
    FState = TState::Running;
    Changed();
    const uint64_t Last = FQueue.empty() ? 0 : FQueue.back().Id;
    StartNext();
    return Last;
}

void TBatches::Abandon()
{
    FState = TState::Closed;
    SettleWaiting(TOutcome::Dropped);
    Changed();
}

uint64_t TBatches::Request(std::vector<std::string> Paths)
{
    Paths = Named(std::move(Paths));
    if (Paths.empty()) return 0;
    const uint64_t Id = ++FLastId;
    if (FState == TState::Running) {
        FOutcomes[Id] = TOutcome::Pending;
        if (!Take(Paths)) {
            Settle(Id, TOutcome::Dropped);
            return Id;
        }
        // The program may have begun to close while the user was asked.
    }
    if (FState == TState::Closing || FState == TState::Closed) {
        FOutcomes[Id] = TOutcome::Refused;
        return Id;
    }
    FOutcomes[Id] = TOutcome::Pending;
    FQueue.push_back(TRequest{Id, std::move(Paths)});
    StartNext();
    Changed();
    return Id;
}

TBatches::TOutcome TBatches::Outcome(uint64_t Id) const
{
    const auto Found = FOutcomes.find(Id);
    return Found == FOutcomes.end() ? TOutcome::Ended : Found->second;
}

TBatches::TOutcome TBatches::WaitFor(uint64_t Id)
{
    Application().WaitUntil([this, Id] { return Outcome(Id) != TOutcome::Pending; });
    const TOutcome Result = Outcome(Id);
    FOutcomes.erase(Id);
    return Result;
}

bool TBatches::Take(std::vector<std::string>& Paths) { return !OnTake || OnTake(Paths); }

void TBatches::StartNext()
{
    if (FState != TState::Running || FWorker || FQueue.empty()) return;
    TRequest Next = std::move(FQueue.front());
    FQueue.pop_front();
    CancelRequested = false;
    // Made afresh for every batch from the password of this moment: a
    // password changed meanwhile takes effect at the next batch.
    uint8_t FileKey[16];
    WipeOnExit WipeKey(FileKey);
    PasswordFileKey(LoginPassword, FileKey);
    auto* Worker = new deco(std::move(Next.Paths), FSafeList, *FProgress, FileKey, CancelRequested, [this] {
        if (OnListChange) OnListChange();
    });
    Worker->SetPriority(THREAD_PRIORITY_ABOVE_NORMAL);
    Worker->FreeOnTerminate = true;
    Worker->OnTerminate = [this, Worker] {
        if (OnTerminate) OnTerminate(*Worker);
        else Finished(*Worker);
    };
    FWorker = Worker;
    FRunning = Next.Id;
    Worker->Start();
    Changed();
    if (!FProgress->Modal()) FProgress->BeginModal();
}

void TBatches::Finished(deco& Batch)
{
    FWorker = nullptr;
    Settle(FRunning, TOutcome::Ended);
    FRunning = 0;
    const std::string Report = BatchReport(Batch);
    // The taskbar button stays red while the report says why.
    if (!Batch.FailedPath().empty()) FProgress->ShowStopped();
    if (FState == TState::Running && !FQueue.empty()) StartNext();
    else CloseProgress();
    Changed();
    if (!Report.empty() && OnReport) OnReport(Report);
    if (!FWorker) FProgress->ShowEnded();
}

void TBatches::Cancel()
{
    CancelRequested = true;
    SettleWaiting(TOutcome::Dropped);
    Settle(FRunning, TOutcome::Ended);
    CloseProgress();
    if (FProgress) FProgress->ShowEnded();
    Changed();
}

void TBatches::BeginClosing()
{
    if (FState != TState::Running) return;
    FState = TState::Closing;
    SettleWaiting(TOutcome::Refused);
    if (FWorker) {
        CancelRequested = true;
        Settle(FRunning, TOutcome::Ended);
    }
    CloseProgress();
    if (FProgress) FProgress->ShowEnded();
    Changed();
}

void TBatches::EndClosing(bool Saved)
{
    if (FState != TState::Closing) return;
    FState = Saved ? TState::Closed : TState::Running;
    Changed();
}

void TBatches::StopAll()
{
    SettleWaiting(TOutcome::Refused);
    if (FWorker) CancelRequested = true;
    WaitForWorker();
}

void TBatches::Changed()
{
    if (OnChange) OnChange();
}

void TBatches::Settle(uint64_t Id, TOutcome Outcome)
{
    const auto Found = FOutcomes.find(Id);
    if (Found != FOutcomes.end() && Found->second == TOutcome::Pending) Found->second = Outcome;
}

void TBatches::SettleWaiting(TOutcome Outcome)
{
    for (const TRequest& Request : FQueue) Settle(Request.Id, Outcome);
    FQueue.clear();
}

void TBatches::CloseProgress()
{
    if (FProgress && FProgress->Modal()) FProgress->EndModal();
}

void TBatches::WaitForWorker()
{
    if (!FWorker) return;
    FWorker->WaitFor();
    // Its end handler is queued: run it, so that the safe list and the view
    // are final before the caller goes on.
    Application().WaitUntil([this] { return FWorker == nullptr; });
}

}  // namespace dk
