// The progress window of a batch: the current file, its folder and its
// progress, Cancel, and a line that says how far the batch has come. One
// instance, owned by the main window, serves every batch; the main window's
// taskbar button shows the same progress.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/decoder.h"
#include "app/imagebutton.h"
#include "app/taskbar.h"
#include "classlib/Forms.h"
#include "classlib/StdCtrls.h"
#include "classlib/Timers.h"

namespace dk {

class Tburner : public TForm, public TBatchView {
public:
    // Taskbar shows the progress on the owner's taskbar button.
    explicit Tburner(TForm* Owner, std::unique_ptr<TTaskbarProgress> Taskbar = SystemTaskbar());

    TImage Image2{this, {0, 0, 330, 160}};
    TLabel Label2{this, {24, 40}, "Folder:"};
    TLabel Label1{this, {24, 20}, "File: "};
    TImageButton BitBtn1{this, {120, 100, 90, 30}, "Cancel"};
    TProgressBar ProgressBar1{this, {24, 72, 273, 17}};
    // "File n of m · x of y · about t left", for a batch of more than one
    // file or of one large file; empty otherwise.
    TLabel Label3{this, {24, 136}, ""};

    void Button1Click();
    void FormShow();

    // What Cancel does: set by the owner of the batches, which stops them
    // and closes this window.
    std::function<void()> OnCancel;

    // The batch's view, on the user-interface thread. The window follows
    // it at most RefreshInterval milliseconds apart, showing the latest:
    // a batch of small files names hundreds of files a second, and drawing
    // every name would cost more than encrypting the file.
    void ShowFile(const std::string& Path, const TBatchPlace& Place) override;
    void ShowPercent(int Percent) override;

    static constexpr unsigned RefreshInterval = 40;

    // The end of a batch, told by the owner of the batches: it stopped at a
    // failing file (the taskbar button turns red until ShowEnded), or no
    // batch runs any more (the button shows no progress).
    void ShowStopped();
    void ShowEnded();

    TTaskbarProgress& Taskbar() const { return *FTaskbar; }

private:
    void Refresh();
    void Display();
    void SetTaskbarState(TTaskbarProgress::TState State);
    HWND TaskbarWindow() const;

    std::string FPath;
    TBatchPlace FPlace;
    bool FSaysHowFar = false;
    ULONGLONG FBatchStart = 0;
    int FFilePercent = 0;  // of the file in FPlace
    std::unique_ptr<TTaskbarProgress> FTaskbar;
    TTaskbarProgress::TState FTaskbarState = TTaskbarProgress::TState::None;
    uint64_t FTaskbarDone = 0, FTaskbarTotal = 0;
    int FPercent = 0;
    bool FPathChanged = false, FPercentChanged = false;
    ULONGLONG FLastDisplay = 0;
    TTimer FRefreshTimer{RefreshInterval};
};

}  // namespace dk
