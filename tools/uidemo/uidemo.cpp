// Shows one window with the image buttons and each kind of control.
// uidemo --screenshot FILE.bmp saves a picture of the window and ends.
#include <windows.h>

#include <cstring>
#include <string>

#include "app/imagebutton.h"
#include "classlib/Application.h"
#include "classlib/ComCtrls.h"
#include "classlib/Dialogs.h"
#include "classlib/Forms.h"
#include "classlib/Menus.h"
#include "classlib/StdCtrls.h"
#include "classlib/Timers.h"

namespace dk {
namespace {

TBitmap Background(int Width, int Height)
{
    TBitmap Picture(Width, Height);
    TCanvas& Canvas = Picture.Canvas();
    Canvas.GradientFill(RECT{0, 0, Width, Height}, RGB(248, 250, 252), RGB(224, 230, 238));
    Canvas.FillRect(RECT{0, 0, Width, 36}, RGB(44, 62, 86));
    Canvas.FillRect(RECT{0, 36, Width, 37}, RGB(92, 140, 196));
    return Picture;
}

class Tdemo : public TForm {
public:
    Tdemo()
    {
        SetCaption("Dorva Kess");
        SetBorderStyle(TFormBorderStyle::Single);
        SetBorderIcons(biSystemMenu | biMinimize);
        SetClientSize(720, 350);
        SetPosition(TPosition::ScreenCenter);

        Image32.SetBounds(0, 0, 720, 350);
        Image32.SetPicture(Background(720, 350));

        Title.SetPos(12, 8);
        Title.SetTransparent(true);
        Title.SetFont(TFont{"Arial", 19, true, RGB(236, 240, 245)});
        Label1.SetPos(630, 12);
        Label1.SetTransparent(true);
        Label1.SetFontColor(clSilver);

        struct {
            TImageButton& Button;
            const char* Caption;
            const char* Hint;
        } Buttons[] = {{addbutton, "Add", "Add files to Safe"},
                       {decryptbutton, "Decrypt", "Decrypt files from Safe"},
                       {settbutton, "Options", "Options"},
                       {helpbutton, "Help", "Help Contents"}};
        int Top = 50;
        for (auto& B : Buttons) {
            B.Button.SetPos(12, Top);
            B.Button.SetPictures(MakeButtonPictures(B.Caption));
            B.Button.SetHint(B.Hint);
            B.Button.SetShowHint(true);
            Top += 39;
        }
        addbutton.OnClick = [this] { AddFiles(); };

        files.SetBounds(112, 48, 326, 233);
        files.SetBorder(false);
        files.SetRowSelect(true);
        files.SetColor(clInfoBk);
        files.AddColumn("File", 100);
        files.AddColumn("Path", 200);
        files.AddItem("report.doc", "C:\\Users\\ann\\Documents\\");
        files.AddItem("plans.xls", "C:\\Users\\ann\\Documents\\");
        files.AddItem("photo.jpg", "D:\\Pictures\\2024\\");
        files.SetSelected(1, true);
        PopupMenu1.Add("Add file to Safe", [this] { AddFiles(); });
        PopupMenu1.Add("Decrypt files from Safe", [] {});
        files.PopupMenu = &PopupMenu1;

        Notebook1.SetBounds(112, 290, 326, 50);
        Memo1.SetBounds(0, 0, 326, 50);
        Memo1.SetBorder(false);
        Memo1.SetLines({"Please enter your administration password below. This password",
                        "required whenever you access the program."});

        PageControl1.SetBounds(452, 48, 256, 200);
        pass.SetBounds(8, 8, 234, 100);
        Label10.SetPos(12, 26);
        Edit1.SetBounds(80, 22, 140, 21);
        Edit1.SetPasswordChar('*');
        Edit1.SetText("secret");
        Label11.SetPos(12, 52);
        Edit2.SetBounds(80, 48, 140, 21);
        Label12.SetPos(12, 76);
        Label12.SetFontColor(clRed);
        mask.SetBounds(12, 118, 200, 17);
        mask.SetChecked(true);
        Label2.SetPos(12, 10);
        Label2.SetFont(TFont{"Arial", 21, true, clGray});
        GroupBox1.SetBounds(8, 44, 234, 80);
        Label4.SetPos(12, 24);
        Label6.SetPos(70, 24);
        Label6.SetFontColor(clBlue);
        Label6.SetCursor(IDC_HAND);
        Label5.SetPos(12, 48);
        Label7.SetPos(70, 48);
        Label7.SetFontColor(clBlue);
        Label7.SetCursor(IDC_HAND);

        ProgressBar1.SetBounds(452, 258, 256, 17);
        ProgressBar1.SetPosition(64);
        Bevel1.SetBounds(452, 284, 256, 2);
        ok.SetBounds(552, 296, 75, 25);
        cancel.SetBounds(633, 296, 75, 25);
        cancel.OnClick = [this] { Close(); };
    }

    bool Fading() const { return decryptbutton.Fading(); }

private:
    void AddFiles()
    {
        OpenDialog1.Options |= OFN_ALLOWMULTISELECT | OFN_FORCESHOWHIDDEN;
        if (!OpenDialog1.Execute(Handle())) return;
        files.Clear();
        for (const auto& Path : OpenDialog1.Files()) {
            const auto Cut = Path.find_last_of("\\:") + 1;
            files.AddItem(Path.substr(Cut), Path.substr(0, Cut));
        }
    }

    TImage Image32{this};
    TLabel Title{this, "Dorva Kess"};
    TLabel Label1{this, "Version 2.81"};
    TImageButton addbutton{this};
    TImageButton decryptbutton{this};
    TImageButton settbutton{this};
    TImageButton helpbutton{this};
    TListView files{this};
    TPopupMenu PopupMenu1;
    TOpenDialog OpenDialog1;
    TNotebook Notebook1{this};
    TNotebookPage Default{&Notebook1, "Default"};
    TMemo Memo1{&Default};
    TPageControl PageControl1{this};
    TTabSheet TabSheet1{&PageControl1, "Password"};
    TTabSheet TabSheet2{&PageControl1, "About"};
    TGroupBox pass{&TabSheet1, "  Change Password  "};
    TLabel Label10{&pass, "Password:"};
    TEdit Edit1{&pass};
    TLabel Label11{&pass, "Confirm:"};
    TEdit Edit2{&pass};
    TLabel Label12{&pass, "Decrypt all files before a change"};
    TCheckBox mask{&TabSheet1, "Mask password with asterisk"};
    TLabel Label2{&TabSheet2, "Dorva Kess"};
    TGroupBox GroupBox1{&TabSheet2};
    TLabel Label4{&GroupBox1, "Web-site:"};
    TLabel Label6{&GroupBox1, "www.example.com"};
    TLabel Label5{&GroupBox1, "E-mail:"};
    TLabel Label7{&GroupBox1, "support@example.com"};
    TProgressBar ProgressBar1{this};
    TBevel Bevel1{this};
    TButton ok{this, "&Ok"};
    TButton cancel{this, "Cancel"};
};

// Copies the window as it is on the screen into a .bmp file.
void SaveWindow(HWND Window, const std::string& Path)
{
    RECT R;
    GetWindowRect(Window, &R);
    TBitmap Shot(R.right - R.left, R.bottom - R.top);
    TWindowDC Screen(nullptr);
    BitBlt(Shot.DC(), 0, 0, Shot.Width(), Shot.Height(), Screen.Get(), R.left, R.top, SRCCOPY);
    Shot.SaveToFile(Path);
}

}  // namespace
}  // namespace dk

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    using namespace dk;
    std::string Shot;
    if (__argc == 3 && std::strcmp(__argv[1], "--screenshot") == 0) Shot = __argv[2];

    Application().Title = "Dorva Kess";
    auto Main = Application().CreateForm<Tdemo>();
    Application().MainForm = Main.get();

    TTimer Camera(50);
    int Ticks = 0;
    if (!Shot.empty()) {
        Camera.OnTimer = [&] {
            ++Ticks;
            if (Ticks == 2) {  // shown and painted: hover one button
                POINT P{30, 100};
                SendMessageA(Main->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(P.x, P.y));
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
