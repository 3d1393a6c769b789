#include "app/startup.h"

#include "app/config.h"
#include "app/help.h"
#include "app/usererror.h"
#include "base/wipe.h"
#include "classlib/Application.h"

namespace dk {

namespace {

// The system's face at the largest height, 13 pixels down to 9, in which
// every line is at most Width pixels wide, measured at Dpi.
TFont FittingFont(int Width, int Dpi, std::initializer_list<std::string_view> Lines)
{
    TBitmap Scratch(1, 1, Dpi);
    TCanvas& Canvas = Scratch.Canvas();
    TFont Face = DefaultFont();
    for (int Height = 13; Height >= 9; --Height) {
        Face.Height = Height;
        Canvas.Font = Face;
        bool Fits = true;
        for (std::string_view Line : Lines) Fits = Fits && Canvas.TextExtent(Line).cx <= Width;
        if (Fits) break;
    }
    return Face;
}

}  // namespace

Tsetup::Tsetup(TForm* Owner) : TForm(Owner)
{
    SetCaption("Administration Password");
    SetBorderStyle(TFormBorderStyle::Dialog);
    SetBorderIcons(0);
    SetSize(368, 243);
    SetPosition(TPosition::DesktopCenter);

    FitMemos();
    Memo1.SetBorder(false);
    Memo1.SetLines({"Please enter your administration password below. This password",
                    "required whenever you access the program. Without the correct",
                    "password you will not be able to encrypt or decrypt files."});
    Memo2.SetBorder(false);
    Memo2.SetLines({"Congratulations! You have successfully setup password."});
    Image1.SetIcon(ProgramIcon);
    // A password is never shown while it is typed; the keys go to the first field.
    for (TEdit* Field : {&Edit1, &Edit2}) Field->SetPasswordChar('*');
    ActiveControl = &Edit1;

    // Events.
    next.OnClick = [this] { BitBtn2Click(); };
    back.OnClick = [this] { backClick(); };
    cancel.OnClick = [this] { cancelClick(); };
    help.OnClick = [this] { helpClick(); };
    // F1 as Help.
    OnHelp = [this](unsigned, intptr_t, bool& CallHelp) {
        CallHelp = false;
        helpClick();
    };
}

// The three lines as they stand, in the largest face that keeps them so at
// the window's DPI.
void Tsetup::FitMemos()
{
    const TFont Face =
        FittingFont(Memo1.Width() - 10, Dpi(),
                    {"Please enter your administration password below. This password",
                     "required whenever you access the program. Without the correct",
                     "password you will not be able to encrypt or decrypt files."});
    for (TMemo* Memo : {&Memo1, &Memo2}) Memo->SetFont(Face);
}

void Tsetup::ScaleChanged()
{
    TForm::ScaleChanged();
    FitMemos();
}

Tsetup::~Tsetup()
{
    Edit1.SetText("");
    Edit2.SetText("");
}

void Tsetup::BitBtn2Click()
{
    if (next.Caption() == "Finish") return SetModalResult(mrOk);
    std::string Password = Edit1.Text(), Confirm = Edit2.Text();
    WipeOnExit WipePassword(Password), WipeConfirm(Confirm);
    if (Password != Confirm) {
        ShowUserError("The password and confirmation do not match, please re-enter!");
        return FocusAndSelect(Edit1);
    }
    ChooseNewPassword(config, Password);
    FAccepted = true;
    next.SetCaption("Finish");
    Notebook1.SetPageIndex(1);
    next.SetFocus();  // the fields are gone: Enter finishes
}

void Tsetup::backClick()
{
    next.SetCaption("Next >");
    Notebook1.SetPageIndex(0);
    FocusAndSelect(Edit1);
}

void Tsetup::cancelClick()
{
    FCancelled = true;
    SetModalResult(mrCancel);
}

void Tsetup::helpClick() { OpenHelp(HelpFileName()); }

}  // namespace dk
