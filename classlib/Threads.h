// A worker thread whose end handler runs on the user-interface thread.
#pragma once

#include <windows.h>

#include <atomic>
#include <exception>
#include <functional>

#include "classlib/Handles.h"

namespace dk {

class TThread {
public:
    // The thread is made suspended; Start runs it.
    TThread();
    // Waits for the thread to be gone, then drops its end handler if that is
    // still queued. A started thread must have finished first (asked to
    // stop in the derived class's own way, then WaitFor): the members of
    // the derived classes are already gone when this runs, so destroying a
    // thread whose Execute still runs is a programming error. It ends the process at once with a message on the
    // standard error and the debugger output (see ThreadDestroyedWhileRunning).
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    void Start();
    // A Win32 priority such as THREAD_PRIORITY_ABOVE_NORMAL.
    void SetPriority(int Priority);
    int Priority() const;

    // Runs on the user-interface thread after Execute has ended, however it
    // ended (an exception inside Execute ends it silently: FatalException
    // tells which one).
    std::function<void()> OnTerminate;
    // Deletes the object after OnTerminate.
    bool FreeOnTerminate = false;

    bool Finished() const { return FFinished; }
    // Waits for the end of Execute; meanwhile the thread's Synchronize
    // requests are served, so that the two cannot wait on each other.
    void WaitFor();
    // The exception that ended Execute, or null when Execute returned. Set
    // before Finished holds; read it in OnTerminate or after WaitFor.
    std::exception_ptr FatalException() const { return FFatalException; }

    // Have work done on the user-interface thread: Synchronize waits for it
    // (and passes its exception on), Queue does not.
    static void Synchronize(std::function<void()> Work);
    static void Queue(std::function<void()> Work);

protected:
    virtual void Execute() = 0;

private:
    static DWORD WINAPI ThreadProc(void* Parameter);
    void Terminated_();

    THandle FHandle;
    bool FStarted = false;
    bool FSkip = false;
    std::exception_ptr FFatalException;
    std::atomic<bool> FFinished{false};
};

// What the destructor of a started, unfinished thread calls: writes what
// went wrong to the standard error and the debugger output, then calls
// std::terminate.
[[noreturn]] void ThreadDestroyedWhileRunning() noexcept;

}  // namespace dk
