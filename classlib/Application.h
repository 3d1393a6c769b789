// The application object: title, main form, message loop, the error box for
// exceptions that escape event handlers, and the way other threads have work
// done on the user-interface thread. The program's command line comes with
// it (CommandLine.h).
#pragma once

#include <windows.h>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "classlib/CommandLine.h"
#include "classlib/Handles.h"

namespace dk {

class TForm;

class TApplication {
public:
    TApplication();
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    std::string Title;
    // Closing the main form ends the application.
    TForm* MainForm = nullptr;

    // Builds a form and raises its OnCreate.
    template <class T, class... Args>
    std::unique_ptr<T> CreateForm(Args&&... A)
    {
        auto Form = std::make_unique<T>(std::forward<Args>(A)...);
        Form->DoCreate();
        return Form;
    }

    // Shows the main form (if any) and runs the message loop until Terminate.
    void Run();
    void Terminate();
    bool Terminated() const { return FTerminated; }
    // Handles one message, waiting for it; false when WM_QUIT came.
    bool HandleMessage();
    // Handles every waiting message and returns.
    void ProcessMessages();
    // Handles messages until Done holds; false when the message loop ends
    // first, whose WM_QUIT is then posted again for the loop below.
    bool WaitUntil(const std::function<bool()>& Done);

    // Shows the message of the exception in E in the error box. Raises nothing.
    void HandleException(std::exception_ptr E) noexcept;
    // The error box: MessageBox with the error icon and OK, captioned with
    // Title. OnException replaces it (tests record the text instead). Raises
    // nothing: it is the last stop of an exception.
    void ShowException(const std::string& Message) noexcept;
    std::function<void(const std::string& Message)> OnException;

    // Runs Work on the user-interface thread. Synchronize waits for it and
    // passes its exception on to the caller; Queue returns at once and shows
    // an exception in the error box. Called on the user-interface thread,
    // Synchronize runs Work directly. Tag lets RemoveQueued drop queued work.
    void Synchronize(std::function<void()> Work);
    void Queue(std::function<void()> Work, const void* Tag = nullptr);
    void RemoveQueued(const void* Tag);
    // Runs the waiting Synchronize requests (not the queued work); for
    // loops that wait on the user-interface thread.
    void CheckSynchronize();
    // Signalled whenever a Synchronize request arrives.
    HANDLE SyncEvent() const { return FSyncEvent.Get(); }

    bool InMainThread() const { return GetCurrentThreadId() == FMainThreadId; }
    DWORD MainThreadId() const { return FMainThreadId; }
    // A hidden message-only window that receives timers and cross-thread work.
    HWND UtilityWindow() const { return FUtility.Get(); }

private:
    struct TWork {
        std::function<void()> Work;
        const void* Tag = nullptr;
        // Synchronize only: signalled when done; the exception it raised.
        HANDLE Done = nullptr;
        std::exception_ptr Error;
    };
    static LRESULT CALLBACK UtilityProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam);
    void RunPending(bool SyncOnly);
    void Dispatch(MSG& Msg);

    DWORD FMainThreadId;
    TWindowHandle FUtility;
    THandle FSyncEvent;
    bool FTerminated = false;
    std::mutex FLock;
    std::deque<std::shared_ptr<TWork>> FPending;
};

// The one application object, made on first use (on the user-interface thread).
TApplication& Application();

// Runs an event handler (or any code called from a window procedure, a timer
// or queued work) so that an exception escaping it ends only that event: it
// is shown in the application's error box and the program goes on. No
// exception may unwind through the system's frames, so every place where
// the system calls into our code goes through here.
template <class F>
void GuardEvent(F&& Handler) noexcept
{
    try {
        std::forward<F>(Handler)();
    } catch (...) {
        Application().HandleException(std::current_exception());
    }
}

}  // namespace dk
