#include "classlib/Threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>

#include "UiTest.h"
#include "classlib/Exceptions.h"
#include "classlib/Forms.h"

namespace dk {
namespace {

class TWorker : public TThread {
public:
    std::function<void()> Body;
    bool* Deleted = nullptr;
    ~TWorker() override
    {
        if (Deleted) *Deleted = true;
    }

protected:
    void Execute() override { Body(); }
};

// The end handler runs on the user-interface thread however the body
// ended, sees the exception that ended it, and a thread that frees itself
// is gone afterwards.
TEST(Threads, EndHandlerRunsOnTheUiThreadThenTheThreadFreesItself)
{
    struct Case {
        const char* What;
        std::function<void()> Body;
        const char* Fatal;  // what FatalException holds; null for none
    };
    const Case Cases[] = {
        {"body returns", [] {}, nullptr},
        {"body raises", [] { throw Exception("Invalid file format"); }, "Invalid file format"},
        {"body raises a standard exception", [] { throw std::runtime_error("disk on fire"); }, "disk on fire"},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.What);
        test::TExceptionRecorder Errors;
        bool Deleted = false;
        DWORD EndThread = 0;
        std::exception_ptr Fatal;
        auto* Worker = new TWorker;
        Worker->Body = c.Body;
        Worker->Deleted = &Deleted;
        Worker->FreeOnTerminate = true;
        Worker->SetPriority(THREAD_PRIORITY_ABOVE_NORMAL);
        EXPECT_EQ(Worker->Priority(), THREAD_PRIORITY_ABOVE_NORMAL);
        Worker->OnTerminate = [&] {
            EndThread = GetCurrentThreadId();
            Fatal = Worker->FatalException();
        };
        Worker->Start();
        ASSERT_TRUE(test::PumpUntil([&] { return Deleted; }));
        EXPECT_EQ(EndThread, GetCurrentThreadId());
        EXPECT_TRUE(Errors.Messages.empty()) << "an exception in the body ends it silently";
        if (!c.Fatal) {
            EXPECT_FALSE(Fatal);
            continue;
        }
        ASSERT_TRUE(Fatal);
        try {
            std::rethrow_exception(Fatal);
        } catch (const std::exception& E) {
            EXPECT_STREQ(E.what(), c.Fatal);
        }
    }
}

// Synchronize from a worker while the UI thread sits in a modal loop: the
// work runs on the UI thread and the two do not wait on each other.
TEST(Threads, SynchronizeWhileAModalFormIsShown)
{
    TForm Dialog;
    std::atomic<DWORD> WorkThread = 0;
    TWorker Worker;
    Worker.Body = [&] {
        for (int i = 0; i < 3; ++i) TThread::Synchronize([&] { WorkThread = GetCurrentThreadId(); });
        TThread::Queue([&] { Dialog.SetModalResult(mrOk); });
    };
    Dialog.OnShow = [&] { Worker.Start(); };
    EXPECT_EQ(Dialog.ShowModal(), mrOk);
    EXPECT_EQ(WorkThread.load(), GetCurrentThreadId());
    Worker.WaitFor();
}

// WaitFor on the UI thread serves the worker's Synchronize meanwhile, and
// Synchronize hands an exception of the work back to the worker.
TEST(Threads, WaitForServesSynchronizeAndErrorsComeBack)
{
    std::string Caught;
    TWorker Worker;
    Worker.Body = [&] {
        try {
            TThread::Synchronize([] { throw Exception("Stream write error"); });
        } catch (const Exception& E) {
            Caught = E.Message();
        }
    };
    Worker.Start();
    Worker.WaitFor();
    EXPECT_TRUE(Worker.Finished());
    EXPECT_EQ(Caught, "Stream write error");
}

// An object that is not freed by itself may go before its end handler ran.
TEST(Threads, DestroyingAThreadDropsItsPendingEndHandler)
{
    bool Ended = false;
    {
        TWorker Worker;
        Worker.Body = [] {};
        Worker.OnTerminate = [&] { Ended = true; };
        Worker.Start();
        Worker.WaitFor();
    }
    test::PumpPending();
    EXPECT_FALSE(Ended);
    TWorker NeverStarted;  // and one that never ran goes quietly
}

// The worker sets Finished a moment before it queues its end handler. An
// object destroyed in that moment must still drop the handler, which would
// otherwise run later on freed memory (or on the next object made there).
TEST(Threads, ThreadDestroyedAsSoonAsItFinishedNeverRunsItsEndHandler)
{
    int Ended = 0;
    for (int Round = 0; Round < 3000; ++Round) {
        auto Worker = std::make_unique<TWorker>();
        Worker->Body = [] {};
        Worker->OnTerminate = [&Ended] { ++Ended; };
        Worker->Start();
        while (!Worker->Finished()) SwitchToThread();
        Worker.reset();
        test::PumpPending();
        ASSERT_EQ(Ended, 0) << "round " << Round;
    }
}

// Destroying a thread whose Execute still runs would let it go on over the
// members that the derived destructors freed: it ends the process instead.
TEST(ThreadsDeathTest, DestroyingARunningThreadEndsTheProcess)
{
    const auto DeleteWhileExecuteRuns = [] {
        // Deleted once Execute runs: before, the derived destructor could
        // free Body under a thread that has yet to call it.
        HANDLE Running = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        HANDLE Release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        auto* Worker = new TWorker;
        Worker->Body = [Running, Release] {
            SetEvent(Running);
            WaitForSingleObject(Release, INFINITE);
        };
        Worker->Start();
        WaitForSingleObject(Running, INFINITE);
        delete Worker;
    };
    EXPECT_DEATH(DeleteWhileExecuteRuns(), "TThread destroyed while its Execute runs");
}

}  // namespace
}  // namespace dk
