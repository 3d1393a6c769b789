// Shows one window with the image buttons and each kind of control, written
// the way the program's windows are written: the controls are members, each
// made in one statement with its parent, its place and its text; then the
// constructor sets what a statement cannot say, wires each event to one
// small named handler, and the handlers do the work.
//
// uidemo --screenshot FILE.bmp saves a picture of the window and ends.
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "app/imagebutton.h"
#include "classlib/Application.h"
#include "classlib/ComCtrls.h"
#include "classlib/Dialogs.h"
#include "classlib/Files.h"
#include "classlib/Forms.h"
#include "classlib/Menus.h"
#include "classlib/StdCtrls.h"
#include "classlib/Timers.h"
#include "tools/WindowPicture.h"

namespace dk {
namespace {

TBitmap Background(int Width, int Height, int Dpi)
{
    TBitmap Picture(Width, Height, Dpi);
    TCanvas& Canvas = Picture.Canvas();
    Canvas.GradientFill(RECT{0, 0, Width, Height}, RGB(248, 250, 252), RGB(224, 230, 238));
    Canvas.FillRect(RECT{0, 0, Width, 36}, RGB(44, 62, 86));
    Canvas.FillRect(RECT{0, 36, Width, 37}, RGB(92, 140, 196));
    return Picture;
}

class TDemoForm : public TForm {
public:
    TDemoForm()
    {
        SetCaption("Dorva Kess");
        SetBorderStyle(TFormBorderStyle::Single);
        SetBorderIcons(biSystemMenu | biMinimize);
        SetClientSize(720, 350);
        SetPosition(TPosition::ScreenCenter);
        SetAcceptFiles(true);

        // What the members' own statements cannot say: pictures, fonts,
        // colours, contents.
        BackgroundImage.SetPicture([](int Dpi) { return Background(720, 350, Dpi); });
        Title.SetTransparent(true);
        Title.SetFont(TFont{"Arial", 19, true, RGB(236, 240, 245)});
        Version.SetTransparent(true);
        Version.SetFontColor(clSilver);
        const std::pair<TImageButton*, const char*> ButtonHints[] = {{&AddButton, "Add files to Safe"},
                                                                     {&DecryptButton, "Decrypt files from Safe"},
                                                                     {&OptionsButton, "Options"},
                                                                     {&HelpButton, "Help Contents"}};
        for (auto [Button, Hint] : ButtonHints) {
            Button->SetHint(Hint);
            Button->SetShowHint(true);
        }
        Files.SetBorder(false);
        Files.SetRowSelect(true);
        Files.SetColor(clInfoBk);
        Files.AddColumn("File", 100);
        Files.AddColumn("Path", 200);
        AddFile("C:\\Users\\ann\\Documents\\report.doc");
        AddFile("C:\\Users\\ann\\Documents\\plans.xls");
        AddFile("D:\\Pictures\\2024\\photo.jpg");
        Files.SetSelected(1, true);
        Files.PopupMenu = &FileMenu;
        Notice.SetBorder(false);
        Notice.SetLines({"Please enter your administration password below. This password",
                         "required whenever you access the program."});
        Password.SetPasswordChar('*');
        Warning.SetFontColor(clRed);
        Mask.SetChecked(true);
        AboutTitle.SetFont(TFont{"Arial", 21, true, clGray});
        for (TLabel* Link : {&WebSite, &Mail}) {
            Link->SetFontColor(clBlue);
            Link->SetCursor(IDC_HAND);
        }
        Progress.SetPosition(64);

        // Events: one line each, to a handler below.
        AddButton.OnClick = [this] { AddFiles(); };
        DecryptButton.OnClick = [this] { DecryptFiles(); };
        FileMenu.Add("Add file to Safe", [this] { AddFiles(); });
        FileMenu.Add("Decrypt files from Safe", [this] { DecryptFiles(); });
        Mask.OnClick = [this] { MaskClick(); };
        Ok.OnClick = [this] { Close(); };
        Cancel.OnClick = [this] { Close(); };
    }

    bool Fading() const { return DecryptButton.Fading(); }

    void WndProc(TMessage& Message) override
    {
        if (Message.Msg != WM_DROPFILES) return TForm::WndProc(Message);
        const auto Drop = reinterpret_cast<HDROP>(Message.WParam);
        const std::vector<std::string> Names = DroppedFiles(Drop);
        DragFinish(Drop);
        for (const auto& Name : Names) AddFile(Name);
    }

private:
    // --- Event handlers, and what they share ---

    void AddFiles()
    {
        OpenDialog.Options |= OFN_ALLOWMULTISELECT | OFN_FORCESHOWHIDDEN;
        if (!OpenDialog.Execute(Handle())) return;
        Files.Clear();
        for (const auto& Path : OpenDialog.Files()) AddFile(Path);
    }

    // The demo keeps no safe: the chosen rows just leave the list.
    void DecryptFiles()
    {
        const std::vector<int> Chosen = Files.SelectedIndexes();
        for (auto Row = Chosen.rbegin(); Row != Chosen.rend(); ++Row) Files.Delete(*Row);
    }

    void MaskClick() { Password.SetPasswordChar(Mask.Checked() ? '*' : 0); }

    // A row of the list: the name, then the folder it is in.
    void AddFile(const std::string& Path) { Files.AddItem(ExtractFileName(Path), ExtractFilePath(Path)); }

    // --- Controls: parent, place, text; a parent before its children ---

    TImage BackgroundImage{this, {0, 0, 720, 350}};
    TLabel Title{this, {12, 8}, "Dorva Kess"};
    TLabel Version{this, {630, 12}, "Version " DK_VERSION};
    // "&" marks the letter that presses the button with Alt.
    TImageButton AddButton{this, {12, 50, 90, 30}, "&Add"};
    TImageButton DecryptButton{this, {12, 89, 90, 30}, "&Decrypt"};
    TImageButton OptionsButton{this, {12, 128, 90, 30}, "&Options"};
    TImageButton HelpButton{this, {12, 167, 90, 30}, "Help"};
    TListView Files{this, {112, 48, 326, 233}};
    TNotebook Hints{this, {112, 290, 326, 50}};
    TNotebookPage DefaultHint{&Hints, "Default"};
    TMemo Notice{&DefaultHint, {0, 0, 326, 50}};
    TPageControl Pages{this, {452, 48, 256, 200}};
    TTabSheet PasswordPage{&Pages, "Password"};
    TTabSheet AboutPage{&Pages, "About"};
    TGroupBox ChangePassword{&PasswordPage, {8, 8, 234, 100}, "  Change Password  "};
    TLabel PasswordLabel{&ChangePassword, {12, 26}, "Password:"};
    TEdit Password{&ChangePassword, {80, 22, 140, 21}, "secret"};
    TLabel ConfirmLabel{&ChangePassword, {12, 52}, "Confirm:"};
    TEdit Confirm{&ChangePassword, {80, 48, 140, 21}};
    TLabel Warning{&ChangePassword, {12, 76}, "Decrypt all files before a change"};
    TCheckBox Mask{&PasswordPage, {12, 118, 200, 17}, "Mask password with asterisk"};
    TLabel AboutTitle{&AboutPage, {12, 10}, "Dorva Kess"};
    TGroupBox Contact{&AboutPage, {8, 44, 234, 80}};
    TLabel WebSiteLabel{&Contact, {12, 24}, "Web-site:"};
    TLabel WebSite{&Contact, {70, 24}, "www.example.com"};
    TLabel MailLabel{&Contact, {12, 48}, "E-mail:"};
    TLabel Mail{&Contact, {70, 48}, "support@example.com"};
    TProgressBar Progress{this, {452, 258, 256, 17}};
    TBevel Rule{this, {452, 284, 256, 2}};
    TButton Ok{this, {552, 296, 75, 25}, "&Ok"};
    TButton Cancel{this, {633, 296, 75, 25}, "Cancel"};

    // Components without a window.
    TPopupMenu FileMenu;
    TOpenDialog OpenDialog;
};

}  // namespace
}  // namespace dk

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    using namespace dk;
    const std::vector<std::string> Arguments = CommandLineArguments();
    std::string Shot;
    if (Arguments.size() == 3 && Arguments[1] == "--screenshot") Shot = Arguments[2];

    Application().Title = "Dorva Kess";
    auto Main = Application().CreateForm<TDemoForm>();
    Application().MainForm = Main.get();

    TTimer Camera(50);
    int Ticks = 0;
    if (!Shot.empty()) {
        Camera.OnTimer = [&] {
            ++Ticks;
            if (Ticks == 2) {  // shown and painted: hover one button
                POINT P{30, 100};
                SendMessageW(Main->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(P.x, P.y));
            }
            if (Ticks > 3 && !Main->Fading()) {
                Camera.SetEnabled(false);
                SaveWindow(Main->Handle(), Shot);
                Application().Terminate();
            }
            if (Ticks > 400) Application().Terminate();  // give up after 20 s
        };
        Camera.SetEnabled(true);
    }
    Application().Run();
    return 0;
}
