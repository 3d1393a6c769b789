#include "classlib/Threads.h"

#include <gtest/gtest.h>

#include <atomic>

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
// ended, and a thread that frees itself is gone afterwards.
TEST(Threads, EndHandlerRunsOnTheUiThreadThenTheThreadFreesItself)
{
    for (bool Throws : {false, true}) {
        SCOPED_TRACE(Throws ? "body throws" : "body returns");
        test::TExceptionRecorder Errors;
        bool Deleted = false;
        DWORD EndThread = 0;
        auto* Worker = new TWorker;
        Worker->Body = [Throws] {
            if (Throws) throw Exception("Invalid file format");
        };
        Worker->Deleted = &Deleted;
        Worker->FreeOnTerminate = true;
        Worker->SetPriority(THREAD_PRIORITY_ABOVE_NORMAL);
        EXPECT_EQ(Worker->Priority(), THREAD_PRIORITY_ABOVE_NORMAL);
        Worker->OnTerminate = [&] { EndThread = GetCurrentThreadId(); };
        Worker->Start();
        ASSERT_TRUE(test::PumpUntil([&] { return Deleted; }));
        EXPECT_EQ(EndThread, GetCurrentThreadId());
        EXPECT_TRUE(Errors.Messages.empty()) << "an exception in the body ends it silently";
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

}  // namespace
}  // namespace dk
