// The one owner of the batches' lifecycle. It takes every request for a
// batch (the command line, a hand-over, the main window's own ways), runs
// them one at a time on a worker in the order they came, shows the
// progress window while they run, owns Cancel, and knows how each request
// ended. Its states follow the program's life: before the login requests
// are kept; while running they run; once the exit sequence has begun they
// are refused, and no batch starts again.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/burn.h"
#include "app/decoder.h"
#include "classlib/StringLists.h"

namespace dk {

class TBatches {
public:
    enum class TState {
        BeforeLogin,  // the wizard or the login is open: requests are kept
        Running,      // requests run, one batch at a time
        Closing,      // the exit sequence runs: requests are refused
        Closed,       // saved and ending, or never past the login
    };
    // How a request ended, as far as the one who made it is concerned.
    enum class TOutcome {
        Pending,  // waiting, or its batch runs
        Ended,    // its batch ended, or was cancelled while it ran
        Dropped,  // Cancel dropped it before its batch began
        Refused,  // not taken: the program is closing or has ended
    };

    explicit TBatches(TStringList& SafeList);
    // Cancels a running batch and waits for it (StopAll).
    ~TBatches();
    TBatches(const TBatches&) = delete;
    TBatches& operator=(const TBatches&) = delete;

    TState State() const { return FState; }
    // Whether a worker runs now, and how many requests wait for it.
    bool Busy() const { return FWorker != nullptr; }
    size_t Waiting() const { return FQueue.size(); }

    // Past the login: batches show in Progress and take their key from the
    // logged-in password. The command line's paths run first, then the
    // requests kept meanwhile, in order. Gives the id of the last of them
    // (0 when there is none).
    uint64_t Open(Tburner& Progress, const std::vector<std::string>& CommandLine);
    // Cancel in the wizard or the login: the kept requests are dropped, and
    // nothing will ever run.
    void Abandon();

    // Takes a request and gives its id; 0 for one without paths, which
    // starts nothing (an empty entry names no file and is skipped). It runs
    // at once when nothing else does. While running, OnTake sees it first.
    uint64_t Request(std::vector<std::string> Paths);
    TOutcome Outcome(uint64_t Id) const;
    // Handles messages until the request is no longer pending and gives its
    // outcome. A loop that meets the end of the message loop (WM_QUIT)
    // posts it again for the loop below and returns.
    TOutcome WaitFor(uint64_t Id);

    // The progress window's Cancel: the running batch stops after its
    // current file, every request that waits is dropped, and the progress
    // window closes at once, whatever loop is on top.
    void Cancel();

    // The exit sequence's first step: from now on nothing starts. Waiting
    // requests are refused and the running batch is cancelled: it finishes
    // the file in hand (WaitForWorker waits for that).
    void BeginClosing();
    // Waits for a running worker and handles its end, so that the safe list
    // is final.
    void WaitForWorker();
    // Its last step: the settings were saved (Closed, for good) or not
    // (Running again, with everything in place).
    void EndClosing(bool Saved);
    // Cancels and waits for a running batch, whatever the state; for a
    // window that goes away.
    void StopAll();

    // The worker's end handler, on the user-interface thread; it calls
    // Finished (the main window's onterminate does, after its list).
    std::function<void(deco& Batch)> OnTerminate;
    void Finished(deco& Batch);
    // The one message at the end of a batch that went wrong. Called once
    // the request counts as ended, before a waiting caller returns: a
    // message box must not hold up the later start that waits for it.
    std::function<void(const std::string& Text)> OnReport;
    // Sees every request as it is taken to run (at once while running; the
    // command line's and those kept before the login when Open runs them)
    // and may change its paths (a folder becomes its files) or decline it
    // (false: it is dropped, nothing changed). It may ask the user.
    std::function<bool(std::vector<std::string>& Paths)> OnTake;
    // Called whenever the state or the requests taken change.
    std::function<void()> OnChange;
    // Called on the user-interface thread after each change a batch makes
    // to the safe list.
    std::function<void()> OnListChange;
    // The requests taken and not ended: waiting, and the one that runs.
    size_t Requests() const { return FQueue.size() + (FRunning != 0 ? 1 : 0); }

    // Set by Cancel and by closing, cleared when a batch starts, read by the
    // worker before each file.
    std::atomic<bool> CancelRequested{false};

private:
    struct TRequest {
        uint64_t Id;
        std::vector<std::string> Paths;
    };
    bool Take(std::vector<std::string>& Paths);
    void StartNext();
    void Settle(uint64_t Id, TOutcome Outcome);
    void SettleWaiting(TOutcome Outcome);
    void CloseProgress();
    void Changed();

    TStringList& FSafeList;
    Tburner* FProgress = nullptr;
    TState FState = TState::BeforeLogin;
    std::deque<TRequest> FQueue;
    std::map<uint64_t, TOutcome> FOutcomes;
    deco* FWorker = nullptr;
    uint64_t FRunning = 0;  // the id of the request whose batch runs
    uint64_t FLastId = 0;
};

}  // namespace dk
