#include "app/burn.h"

#include "app/progresstext.h"
#include "classlib/Files.h"

namespace dk {

namespace {

// A quiet grey face with a lighter band behind the texts.
TBitmap ProgressBackground(int Width, int Height, int Dpi)
{
    TBitmap Picture(Width, Height, Dpi);
    TCanvas& Canvas = Picture.Canvas();
    if (HighContrast()) {
        Canvas.FillRect(RECT{0, 0, Width, Height}, clBtnFace);
        Canvas.FillRect(RECT{0, 0, Width, 3}, clHighlight);
        return Picture;
    }
    Canvas.GradientFill(RECT{0, 0, Width, Height}, RGB(244, 246, 249), RGB(222, 227, 234));
    Canvas.FillRect(RECT{0, 0, Width, 3}, RGB(64, 112, 170));
    return Picture;
}

}  // namespace

Tburner::Tburner(TForm* Owner, std::unique_ptr<TTaskbarProgress> Taskbar) : TForm(Owner), FTaskbar(std::move(Taskbar))
{
    SetCaption("Processing...");
    SetBorderStyle(TFormBorderStyle::Single);
    SetBorderIcons(0);
    // 10 pixels below the Cancel button for the line of Label3.
    SetClientSize(330, 160);
    SetPosition(TPosition::MainFormCenter);

    Image2.SetPicture([](int Dpi) { return ProgressBackground(330, 160, Dpi); });
    for (TLabel* Label : {&Label1, &Label2, &Label3}) {
        Label->SetTransparent(true);
        Label->SetFontColor(clGray);
    }
    // The line says the most: two pixels smaller than the labels above, its
    // longest (thousands of files, two units, minutes) fits the window.
    TFont Line = DefaultFont();
    Line.Height -= 2;
    Line.Color = clGray;
    Label3.SetFont(Line);
    BitBtn1.SetHint("Cancel operation/ Close window");
    BitBtn1.SetShowHint(true);
    CancelControl = &BitBtn1;  // Esc

    OnShow = [this] { FormShow(); };
    // The window has no caption buttons; a request to close it (Alt+F4) is
    // a Cancel, and Cancel closes it.
    OnCloseQuery = [this](bool& CanClose) {
        CanClose = false;
        Button1Click();
    };
    BitBtn1.OnClick = [this] { Button1Click(); };
    FRefreshTimer.OnTimer = [this] {
        FRefreshTimer.SetEnabled(false);
        Display();
    };
}

void Tburner::FormShow()
{
    SetColor(RGB(232, 232, 232));
    ProgressBar1.SetPosition(0);
}

void Tburner::Button1Click()
{
    if (OnCancel) OnCancel();
}

void Tburner::ShowFile(const std::string& Path, const TBatchPlace& Place)
{
    FPath = Path;
    FPlace = Place;
    FFilePercent = 0;
    if (Place.File == 0) {
        FBatchStart = GetTickCount64();
        FSaysHowFar = SaysHowFar(Place.Files, Place.Total);
    }
    SetTaskbarState(TTaskbarProgress::TState::Normal);
    FPathChanged = true;
    Refresh();
}

void Tburner::ShowPercent(int Percent)
{
    FPercent = Percent;
    FFilePercent = Percent < 0 ? 0 : Percent > 100 ? 100 : Percent;
    FPercentChanged = true;
    Refresh();
}

void Tburner::Refresh()
{
    if (GetTickCount64() - FLastDisplay >= RefreshInterval) Display();
    else if (!FRefreshTimer.Enabled()) FRefreshTimer.SetEnabled(true);
}

void Tburner::Display()
{
    FLastDisplay = GetTickCount64();
    if (FPathChanged) {
        Label1.SetCaption(ExtractFileName(FPath));
        Label2.SetCaption(ExtractFilePath(FPath));
    }
    if (FPercentChanged) ProgressBar1.SetPosition(FPercent);
    if (FPathChanged || FPercentChanged) {
        // The file in hand counts by its percentage: Size × Percent ÷ 100,
        // in two parts so that no size overflows.
        const uint64_t InFile =
            FPlace.Size / 100 * uint64_t(FFilePercent) + FPlace.Size % 100 * uint64_t(FFilePercent) / 100;
        const uint64_t Done = FPlace.Before + InFile;
        Label3.SetCaption(FSaysHowFar ? HowFarText({FPlace.File + 1, FPlace.Files, Done, FPlace.Total,
                                                    GetTickCount64() - FBatchStart})
                                      : std::string());
        // Empty files only: the button counts files.
        const bool Bytes = FPlace.Total > 0;
        const uint64_t TaskbarDone = Bytes ? Done : FPlace.File, TaskbarTotal = Bytes ? FPlace.Total : FPlace.Files;
        if (FTaskbarState == TTaskbarProgress::TState::Normal &&
            (TaskbarDone != FTaskbarDone || TaskbarTotal != FTaskbarTotal)) {
            FTaskbarDone = TaskbarDone;
            FTaskbarTotal = TaskbarTotal;
            FTaskbar->SetValue(TaskbarWindow(), TaskbarDone, TaskbarTotal);
        }
    }
    FPathChanged = FPercentChanged = false;
}

void Tburner::ShowStopped() { SetTaskbarState(TTaskbarProgress::TState::Error); }

void Tburner::ShowEnded() { SetTaskbarState(TTaskbarProgress::TState::None); }

void Tburner::SetTaskbarState(TTaskbarProgress::TState State)
{
    if (State == FTaskbarState) return;
    FTaskbarState = State;
    // A value set while the button shows no progress would show it again.
    FTaskbarDone = FTaskbarTotal = 0;
    FTaskbar->SetState(TaskbarWindow(), State);
}

HWND Tburner::TaskbarWindow() const { return Owner() ? Owner()->Handle() : Handle(); }

}  // namespace dk
