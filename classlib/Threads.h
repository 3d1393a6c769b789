// A worker thread whose end handler runs on the user-interface thread.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>

namespace dk {

class TThread {
public:
    // The thread is made suspended; Start runs it.
    TThread();
    // A thread that is still running is asked to stop and waited for.
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    void Start();
    // A Win32 priority such as THREAD_PRIORITY_ABOVE_NORMAL.
    void SetPriority(int Priority);
    int Priority() const;

    // Runs on the user-interface thread after Execute has ended, however it
    // ended (an exception inside Execute ends it silently).
    std::function<void()> OnTerminate;
    // Deletes the object after OnTerminate.
    bool FreeOnTerminate = false;

    bool Finished() const { return FFinished; }
    void Terminate() { FTerminated = true; }
    bool Terminated() const { return FTerminated; }
    // Waits for the end of Execute; meanwhile the thread's Synchronize
    // requests are served, so that the two cannot wait on each other.
    void WaitFor();

    // Have work done on the user-interface thread: Synchronize waits for it
    // (and passes its exception on), Queue does not.
    static void Synchronize(std::function<void()> Work);
    static void Queue(std::function<void()> Work);

protected:
    virtual void Execute() = 0;

private:
    static DWORD WINAPI ThreadProc(void* Parameter);
    void Terminated_();

    HANDLE FHandle = nullptr;
    bool FStarted = false;
    bool FSkip = false;
    std::atomic<bool> FFinished{false};
    std::atomic<bool> FTerminated{false};
};

}  // namespace dk
