#include "app/burn.h"

namespace dk {

namespace {

// A quiet grey face with a lighter band behind the texts.
TBitmap ProgressBackground(int Width, int Height)
{
    TBitmap Picture(Width, Height);
    TCanvas& Canvas = Picture.Canvas();
    Canvas.GradientFill(RECT{0, 0, Width, Height}, RGB(244, 246, 249), RGB(222, 227, 234));
    Canvas.FillRect(RECT{0, 0, Width, 3}, RGB(64, 112, 170));
    return Picture;
}

}  // namespace

Tburner::Tburner(TForm* Owner) : TForm(Owner)
{
    SetCaption("Processing...");
    SetBorderStyle(TFormBorderStyle::Single);
    SetBorderIcons(0);
    SetClientSize(330, 150);
    SetPosition(TPosition::MainFormCenter);

    Image2.SetPicture(ProgressBackground(330, 150));
    for (TLabel* Label : {&Label1, &Label2}) {
        Label->SetTransparent(true);
        Label->SetFontColor(clGray);
    }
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

void Tburner::ShowFile(const std::string& Path)
{
    FPath = Path;
    FPathChanged = true;
    Refresh();
}

void Tburner::ShowPercent(int Percent)
{
    FPercent = Percent;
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
        Label1.SetCaption(FileNameOf(FPath));
        Label2.SetCaption(FolderOf(FPath));
    }
    if (FPercentChanged) ProgressBar1.SetPosition(FPercent);
    FPathChanged = FPercentChanged = false;
}

}  // namespace dk
