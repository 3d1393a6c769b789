#include "classlib/Threads.h"

#include <cstdio>

#include "classlib/Application.h"
#include "classlib/Exceptions.h"

namespace dk {

TThread::TThread()
{
    Application();  // the end handler needs it; make it on this thread
    FHandle.Reset(CreateThread(nullptr, 0, &ThreadProc, this, CREATE_SUSPENDED, nullptr));
    if (!FHandle) throw EOutOfResources();
}

TThread::~TThread()
{
    if (!FStarted) {
        // Never started: let it run an empty course.
        FSkip = true;
        ResumeThread(FHandle.Get());
    } else if (!FFinished) {
        ThreadDestroyedWhileRunning();
    }
    // Finished holds a moment before the thread queues its end handler:
    // once the thread is gone the handler is in the queue, and dropping it
    // there is final.
    WaitForSingleObject(FHandle.Get(), INFINITE);
    Application().RemoveQueued(this);
}

void TThread::Start()
{
    if (FStarted) throw EInvalidOperation("Thread already started");
    FStarted = true;
    ResumeThread(FHandle.Get());
}

void TThread::SetPriority(int Priority) { SetThreadPriority(FHandle.Get(), Priority); }

int TThread::Priority() const { return GetThreadPriority(FHandle.Get()); }

DWORD WINAPI TThread::ThreadProc(void* Parameter)
{
    auto* Self = static_cast<TThread*>(Parameter);
    if (Self->FSkip) return 0;
    try {
        Self->Execute();
    } catch (...) {
        // Ends the thread without a message; the end handler may look at it.
        Self->FFatalException = std::current_exception();
    }
    Self->FFinished = true;
    // The end handler waits for this thread to be gone before it runs.
    Application().Queue([Self] { Self->Terminated_(); }, Self);
    return 0;
}

void TThread::Terminated_()
{
    WaitForSingleObject(FHandle.Get(), INFINITE);  // Execute has ended; the rest is moments
    if (OnTerminate) {
        try {
            OnTerminate();
        } catch (...) {
            if (FreeOnTerminate) delete this;
            throw;
        }
    }
    if (FreeOnTerminate) delete this;
}

void TThread::WaitFor()
{
    HANDLE Handles[2] = {FHandle.Get(), Application().SyncEvent()};
    const bool Ui = Application().InMainThread();
    while (WaitForMultipleObjects(Ui ? 2 : 1, Handles, FALSE, INFINITE) != WAIT_OBJECT_0)
        Application().CheckSynchronize();
}

void ThreadDestroyedWhileRunning() noexcept
{
    static const char Message[] =
        "TThread destroyed while its Execute runs: stop it and WaitFor it before it is destroyed\n";
    OutputDebugStringA(Message);
    std::fputs(Message, stderr);
    std::fflush(stderr);
    std::terminate();
}

void TThread::Synchronize(std::function<void()> Work) { Application().Synchronize(std::move(Work)); }

void TThread::Queue(std::function<void()> Work) { Application().Queue(std::move(Work)); }

}  // namespace dk
