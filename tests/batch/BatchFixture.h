// A main window and its progress window over a temporary folder, with the
// progress window's view of the batch recorded.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "UiTest.h"
#include "app/LDUnit.h"
#include "app/config.h"
#include "app/names.h"
#include "app/password.h"
#include "classlib/FileFaults.h"
#include "classlib/Files.h"
#include "classlib/Streams.h"
#include "classlib/Threads.h"
#include "crypto/aes.h"
#include "crypto/keydigest.h"

namespace dk::test {

// A stand-in for the taskbar button (Wine's does nothing): the calls, as
// "normal", "error", "none" and "Done/Total", each on the right window.
class TTaskbarStandIn : public TTaskbarProgress {
public:
    explicit TTaskbarStandIn(const TForm* Owner) : FOwner(Owner) {}
    void SetState(HWND Window, TState State) override
    {
        Check(Window);
        Calls.push_back(State == TState::Normal ? "normal" : State == TState::Error ? "error" : "none");
    }
    void SetValue(HWND Window, uint64_t Done, uint64_t Total) override
    {
        Check(Window);
        Calls.push_back(std::to_string(Done) + "/" + std::to_string(Total));
    }
    std::vector<std::string> Calls;

private:
    // The button is the main window's: the progress window has none.
    void Check(HWND Window) const { EXPECT_EQ(Window, FOwner->Handle()) << "not the main window's button"; }
    const TForm* FOwner;
};

// Sees each file operation of the worker thread before it is done, on that
// thread; the operations of the test's own thread pass.
class TWorkerSeam : public TFileFaults {
public:
    using TSee = std::function<void(TFileOp Op, const std::string& Path)>;
    explicit TWorkerSeam(TSee See) : FSee(std::move(See)) { FileFaults = this; }
    ~TWorkerSeam() override { FileFaults = nullptr; }
    bool Fails(TFileOp Op, const std::string& Path) override
    {
        if (!Application().InMainThread()) FSee(Op, Path);
        return false;
    }

private:
    TSee FSee;
};

class TRecordingBurner : public Tburner {
public:
    explicit TRecordingBurner(TForm* Owner) : Tburner(Owner, std::make_unique<TTaskbarStandIn>(Owner))
    {
        OnShow = [this] {
            ++Shown;
            FormShow();
        };
    }
    void ShowFile(const std::string& Path, const TBatchPlace& Place) override
    {
        Tburner::ShowFile(Path, Place);
        Files.push_back(Path);
        Places.push_back(Place);
    }
    void ShowPercent(int Percent) override
    {
        Tburner::ShowPercent(Percent);
        Percents.push_back(Percent);
    }

    TTaskbarStandIn& Taskbar = static_cast<TTaskbarStandIn&>(Tburner::Taskbar());
    int Shown = 0;
    std::vector<std::string> Files;
    std::vector<TBatchPlace> Places;
    std::vector<int> Percents;
};

class BatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        config = TConfig{};
        // files.dat lives apart from the files of the batches.
        config.root = Home.Path();
        LoginPassword = "pw";
        Main = std::make_unique<Tmain>();
        auto Owned = std::make_unique<TRecordingBurner>(Main.get());
        Burner = Owned.get();
        Main->OpenBatches(std::move(Owned));  // as after the login
        Main->OnBatchReport = [this](const std::string& Text) { Reports.push_back(Text); };
        Main->Show();
    }
    void TearDown() override
    {
        FSeam.reset();
        Main.reset();
        LoginPassword.clear();
    }

    std::string PathOf(std::string_view Name) const { return Temp.PathOf(Name); }
    bool Exists(std::string_view Name) const { return std::filesystem::exists(FsPath(PathOf(Name))); }
    void Write(std::string_view Name, std::string_view Bytes) const { WriteBytes(PathOf(Name), Bytes); }
    std::string Read(std::string_view Name) const { return ReadBytes(PathOf(Name)); }

    static void Key(uint8_t Out[16]) { KeyFromText(Out, 16, LoginPassword); }

    // Name.DorvaKess under the current password, as an earlier batch left it.
    void Encrypt(const std::string& Name, std::string_view Contents) const
    {
        Write(Name + ".plain", Contents);
        uint8_t K[16];
        Key(K);
        CipherFile(PathOf(Name + ".plain"), PathOf(Name + ".DorvaKess"), K, 16, true);
        DeleteFileAt(PathOf(Name + ".plain"));
    }

    // The contents of Name.DorvaKess.
    std::string Decrypted(const std::string& Name) const
    {
        uint8_t K[16];
        Key(K);
        TFileStream In(PathOf(Name + ".DorvaKess"), TFileMode::OpenRead);
        TMemoryStream Out;
        CipherStream(In, Out, K, 16, false);
        return std::string(Out.Data().begin(), Out.Data().end());
    }

    // See sees every file operation of the worker (TWorkerSeam).
    void SeeWorker(TWorkerSeam::TSee See)
    {
        FSeam.reset();  // one seam at a time
        FSeam = std::make_unique<TWorkerSeam>(std::move(See));
    }
    // Work runs on this thread whenever the worker opens a file, while the
    // worker waits: what a person does while that file is under way, at a
    // point the worker cannot have passed. The file's turn shows by then.
    void AtTurn(std::function<void(const std::string& Path)> Work)
    {
        SeeWorker([Work = std::move(Work)](TFileOp Op, const std::string& Path) {
            if (Op == TFileOp::Open) TThread::Synchronize([&] { Work(Path); });
        });
    }
    // On the worker: waits until the batch has taken a Cancel (as closing
    // and the end of the session give it), so that it stops before its next
    // file; for work queued at a turn that waits for the worker itself.
    void WaitForCancelOnWorker() const
    {
        for (int i = 0; i < 60000 && !Main->Batches.CancelRequested.load(); ++i) Sleep(1);
        EXPECT_TRUE(Main->Batches.CancelRequested.load()) << "Cancel not taken";
    }

    // Runs one batch, as a way of naming files does, and waits for its end.
    void Run(const std::vector<std::string>& Paths)
    {
        Main->WorkList.Clear();
        for (const auto& P : Paths) Main->WorkList.Add(P);
        Main->Convert();
        ASSERT_TRUE(PumpUntil([this] { return !Main->Busy() && Main->Waiting() == 0; }, 120000));
    }

    // Cancels the batch in hand by Way and waits until the batch has taken
    // it: a worker held at a file's turn (AtTurn) then stops before the next.
    void CancelNow(const std::function<void()>& Way)
    {
        Way();
        EXPECT_TRUE(PumpUntil([this] { return Main->Batches.CancelRequested.load(); }, 10000)) << "Cancel not taken";
    }

    // A person's click at the progress window's Cancel, through the input
    // queue with the window in front.
    void ClickCancel() const
    {
        ASSERT_TRUE(InFront(Burner->Handle())) << "the progress window is not in front";
        const RECT Button = Burner->BitBtn1.PixelRect();
        SendClicksAt(Burner->Handle(), (Button.left + Button.right) / 2, (Button.top + Button.bottom) / 2);
    }

    std::vector<std::string> Safe() const { return {Main->SafeList.begin(), Main->SafeList.end()}; }
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> Result;
        for (int i = 0; i < Main->files.Count(); ++i)
            Result.push_back(Main->files.SubItem(i) + Main->files.ItemCaption(i));
        return Result;
    }
    size_t Leftovers() const
    {
        size_t Count = 0;
        for (const auto& Entry : std::filesystem::directory_iterator(FsPath(Temp.Path())))
            if (Entry.path().extension() == ".unfinished") ++Count;
        return Count;
    }

    // What files.dat holds now; "(none)" while there is none.
    std::string SavedList() const
    {
        const std::string Name = Home.PathOf(SafeListName);
        return std::filesystem::exists(FsPath(Name)) ? ReadBytes(Name) : "(none)";
    }
    // The safe list as files.dat would hold it.
    static std::string ListText(const std::vector<std::string>& Paths)
    {
        std::string Text;
        for (const auto& P : Paths) Text += P + "\r\n";
        return Text;
    }

    TTempFolder Temp{"batch"};
    TTempFolder Home{"batchhome"};
    std::unique_ptr<Tmain> Main;
    TRecordingBurner* Burner = nullptr;
    std::vector<std::string> Reports;
    std::unique_ptr<TWorkerSeam> FSeam;
};

}  // namespace dk::test
