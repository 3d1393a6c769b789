#include "app/pass.h"

#include "app/background.h"
#include "app/config.h"
#include "app/help.h"
#include "app/usererror.h"
#include "base/wipe.h"
#include "classlib/Application.h"
#include "classlib/Files.h"

namespace dk {

namespace {

// The product's name and a prompt for the password over a calm gradient.
TBitmap LoginBackground(int Width, int Height, int Dpi)
{
    TBitmap Picture = MainBackground(Width, Height, Dpi);
    TCanvas& Canvas = Picture.Canvas();
    Canvas.Font = TFont{"Tahoma", 13, false, ThemeColor(RGB(52, 64, 84), clBtnText)};
    Canvas.TextOut(40, 52, "Please enter the administration password:");
    return Picture;
}

}  // namespace

Tpassform::Tpassform(TForm* Owner) : TForm(Owner)
{
    SetCaption("Autorization...");
    SetBorderStyle(TFormBorderStyle::Dialog);
    SetBorderIcons(0);
    SetSize(357, 200);
    SetPosition(TPosition::DesktopCenter);
    Image1.SetPicture([](int Dpi) { return LoginBackground(349, 166, Dpi); });
    Edit1.SetFlat(true);
    OkButton.ModalResult = mrNone;
    // The keys go to the field; Enter checks the password, Esc cancels.
    ActiveControl = &Edit1;
    DefaultControl = &OkButton;
    CancelControl = &CancelButton;

    // Events.
    OnCreate = [this] { FormCreate(); };
    OkButton.OnClick = [this] { OkClick(); };
    CancelButton.OnClick = [this] { CancelClick(); };
    HelpButton.OnClick = [this] { HelpClick(); };
    // F1 as Help.
    OnHelp = [this](unsigned, intptr_t, bool& CallHelp) {
        CallHelp = false;
        HelpClick();
    };
}

Tpassform::~Tpassform() { Edit1.SetText(""); }

void Tpassform::FormCreate()
{
    if (config.mask) Edit1.SetPasswordChar('*');
    // Stored text that is not protected text is shown and the login still
    // opens: it checks against that text then, and Cancel is the way out.
    UnprotectPassword(config);
}

void Tpassform::OkClick()
{
    std::string Typed = Edit1.Text();
    const bool Accepted = LogIn(config, Typed);
    SecureWipe(Typed);
    if (!Accepted) {
        ShowUserError("The Password is invalid! Try again.");
        return FocusAndSelect(Edit1);  // to be typed over
    }
    SetModalResult(mrOk);
}

void Tpassform::CancelClick() { SetModalResult(mrCancel); }

void Tpassform::HelpClick() { OpenHelp(ExecutableFolder() + HelpName); }

}  // namespace dk
