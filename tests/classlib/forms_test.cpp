#include "classlib/Forms.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "UiTest.h"
#include "classlib/Encoding.h"
#include "classlib/Exceptions.h"
#include "classlib/StdCtrls.h"
#include "classlib/Timers.h"

namespace dk {
namespace {

// Runs Action from a timer once the modal loop is running.
class TLater {
public:
    explicit TLater(std::function<void()> Action) : FAction(std::move(Action))
    {
        FTimer.OnTimer = [this] {
            FTimer.SetEnabled(false);
            FAction();
        };
        FTimer.SetEnabled(true);
    }

private:
    std::function<void()> FAction;
    TTimer FTimer{10};
};

TEST(Forms, ClientSizeHoldsForEveryBorderStyle)
{
    for (auto Style : {TFormBorderStyle::Sizeable, TFormBorderStyle::Single, TFormBorderStyle::Dialog,
                       TFormBorderStyle::SizeToolWin, TFormBorderStyle::None}) {
        SCOPED_TRACE(int(Style));
        TForm Form;
        Form.SetClientSize(450, 300);
        Form.SetBorderStyle(Style);  // after the size: the size must survive
        EXPECT_EQ(Form.ClientWidth(), 450);
        EXPECT_EQ(Form.ClientHeight(), 300);
    }
}

// A windowless control that counts its clicks and remembers the DPI of the
// canvas it was last painted on.
class TClickSpot : public TGraphicControl {
public:
    using TGraphicControl::TGraphicControl;
    int Clicks = 0;
    int PaintedAt = 0;

protected:
    void Paint(TCanvas& Canvas) override { PaintedAt = Canvas.Dpi(); }
    void Click() override { ++Clicks; }
};

int FontHeight(HWND Control)
{
    LOGFONTW Font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(Control, WM_GETFONT, 0, 0)), sizeof Font, &Font);
    return std::abs(Font.lfHeight);
}

RECT PlaceIn(HWND Parent, HWND Control)
{
    RECT R;
    GetWindowRect(Control, &R);
    MapWindowPoints(nullptr, Parent, reinterpret_cast<POINT*>(&R), 2);
    return R;
}

// Moved to a display of another scale, as Windows tells it (the size asked
// first, then WM_DPICHANGED with the place it suggests), a form lays itself
// out from its design again: the client area, the places, the fonts, the
// pictures and where a click lands follow the new DPI, and back.
TEST(Forms, MovedToAnotherScaleItLaysItselfOutAgain)
{
    TForm Form;
    Form.SetClientSize(200, 100);
    TButton Button(&Form, {10, 20, 75, 25}, "Ok");
    TFont Font = DefaultFont();
    Font.Height = 12;
    Button.SetFont(Font);
    TImage Image(&Form, {100, 50, 40, 20});
    int PictureDpi = 0;
    Image.SetPicture([&](int Dpi) {
        PictureDpi = Dpi;
        return TBitmap(40, 20, Dpi);
    });
    TClickSpot Spot(&Form, {150, 50, 40, 20});
    Form.Show();
    for (const int Dpi : {192, 120, Form.Dpi()}) {
        SCOPED_TRACE(Dpi);
        const auto S = [&](int Value) { return MulDiv(Value, Dpi, DesignDpi); };
        SIZE Size{};
        ASSERT_TRUE(SendMessageW(Form.Handle(), 0x02E4 /* WM_GETDPISCALEDSIZE */, WPARAM(Dpi),
                                 reinterpret_cast<LPARAM>(&Size)));
        RECT Place;
        GetWindowRect(Form.Handle(), &Place);
        Place.right = Place.left + Size.cx;
        Place.bottom = Place.top + Size.cy;
        SendMessageW(Form.Handle(), WM_DPICHANGED, MAKEWPARAM(Dpi, Dpi), reinterpret_cast<LPARAM>(&Place));

        EXPECT_EQ(Form.Dpi(), Dpi);
        RECT Client;
        GetClientRect(Form.Handle(), &Client);
        EXPECT_EQ(Client.right, S(200));
        EXPECT_EQ(Client.bottom, S(100));
        const RECT Is = PlaceIn(Form.Handle(), Button.Handle());
        EXPECT_EQ(Is.left, S(10));
        EXPECT_EQ(Is.top, S(20));
        EXPECT_EQ(Is.right - Is.left, S(75));
        EXPECT_EQ(Is.bottom - Is.top, S(25));
        EXPECT_EQ(FontHeight(Button.Handle()), S(12));
        // The design place stays what it was.
        EXPECT_EQ(Button.Left(), 10);
        EXPECT_EQ(Button.Width(), 75);

        // A press and release inside the spot's scaled place (near its
        // far corner) clicks it; just outside that place does not.
        const int Clicks = Spot.Clicks;
        const int InX = S(150) + S(40) - 1, InY = S(50) + S(20) - 1;
        test::SendMouse(Form.Handle(), WM_MOUSEMOVE, InX, InY);
        test::SendMouse(Form.Handle(), WM_LBUTTONDOWN, InX, InY, MK_LBUTTON);
        test::SendMouse(Form.Handle(), WM_LBUTTONUP, InX, InY);
        EXPECT_EQ(Spot.Clicks, Clicks + 1);
        test::SendMouse(Form.Handle(), WM_MOUSEMOVE, InX + 2, InY + 2);
        test::SendMouse(Form.Handle(), WM_LBUTTONDOWN, InX + 2, InY + 2, MK_LBUTTON);
        test::SendMouse(Form.Handle(), WM_LBUTTONUP, InX + 2, InY + 2);
        EXPECT_EQ(Spot.Clicks, Clicks + 1);

        // Painted again, for the new DPI: the picture made for it too.
        UpdateWindow(Form.Handle());
        EXPECT_EQ(Spot.PaintedAt, Dpi);
        EXPECT_EQ(PictureDpi, Dpi);
    }
}

// Linked without the program's icon, as this test is, a window shows the
// system's application icon, large and small.
TEST(Forms, WithoutTheProgramsIconTheSystemsIsShown)
{
    const HICON System = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));  // IDI_APPLICATION
    EXPECT_EQ(ProgramIcon(32), System);
    TForm Form;
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(Form.Handle(), WM_GETICON, ICON_BIG, 0)), System);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(Form.Handle(), WM_GETICON, ICON_SMALL, 0)), System);
}

TEST(Forms, CaptionButtonsFollowBorderIcons)
{
    TForm Form;
    Form.SetBorderStyle(TFormBorderStyle::Single);
    Form.SetBorderIcons(biSystemMenu | biMinimize);
    const auto Style = GetWindowLongPtrW(Form.Handle(), GWL_STYLE);
    EXPECT_TRUE(Style & WS_MINIMIZEBOX);
    EXPECT_FALSE(Style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(Style & WS_THICKFRAME);
    Form.SetBorderStyle(TFormBorderStyle::Dialog);
    Form.SetBorderIcons(0);
    EXPECT_FALSE(GetWindowLongPtrW(Form.Handle(), GWL_STYLE) & WS_SYSMENU);
}

TEST(Forms, CentresOnItsOwner)
{
    TForm Owner;
    Owner.SetBounds(100, 120, 500, 400);
    Owner.Show();
    TForm Dialog(&Owner);
    Dialog.SetBounds(0, 0, 200, 100);
    Dialog.SetPosition(TPosition::OwnerFormCenter);
    Dialog.Show();
    RECT R;
    GetWindowRect(Dialog.Handle(), &R);
    EXPECT_EQ(R.left, 100 + (500 - 200) / 2);
    EXPECT_EQ(R.top, 120 + (400 - 100) / 2);
    EXPECT_EQ(GetWindow(Dialog.Handle(), GW_OWNER), Owner.Handle());
}

TEST(Forms, ModalResultEndsShowModalAndOwnerIsDisabledMeanwhile)
{
    TForm Owner;
    Owner.Show();
    TForm Dialog(&Owner);
    int Shows = 0;
    bool OwnerEnabledInside = true;
    Dialog.OnShow = [&] { ++Shows; };
    TLater Later([&] {
        OwnerEnabledInside = IsWindowEnabled(Owner.Handle());
        Dialog.SetModalResult(mrRetry);
    });
    EXPECT_EQ(Dialog.ShowModal(), mrRetry);
    EXPECT_EQ(Shows, 1);
    EXPECT_FALSE(OwnerEnabledInside);
    EXPECT_TRUE(IsWindowEnabled(Owner.Handle()));
    EXPECT_FALSE(IsWindowVisible(Dialog.Handle()));
    EXPECT_FALSE(Dialog.Modal());
}

TEST(Forms, ClosingAModalFormCanBeRefused)
{
    TForm Dialog;
    int Queries = 0;
    Dialog.OnCloseQuery = [&](bool& CanClose) { CanClose = ++Queries > 1; };
    int Closes = 0;
    Dialog.OnClose = [&](TCloseAction&) { ++Closes; };
    TTimer Closer(10);
    Closer.OnTimer = [&] {
        if (Queries == 2) return;
        PostMessageW(Dialog.Handle(), WM_CLOSE, 0, 0);  // the caption's close button
    };
    Closer.SetEnabled(true);
    EXPECT_EQ(Dialog.ShowModal(), mrCancel);
    EXPECT_EQ(Queries, 2);
    EXPECT_EQ(Closes, 1);
}

TEST(Forms, AVisibleFormCannotBeShownModally)
{
    TForm Form;
    Form.Show();
    EXPECT_THROW(Form.ShowModal(), EInvalidOperation);
}

TEST(Forms, CloseHidesAModelessFormUnlessOnCloseSaysNone)
{
    TForm Form;
    Form.Show();
    TCloseAction Choice = TCloseAction::None;
    Form.OnClose = [&](TCloseAction& Action) { Action = Choice; };
    SendMessageW(Form.Handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindowVisible(Form.Handle()));
    Choice = TCloseAction::Hide;
    SendMessageW(Form.Handle(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindowVisible(Form.Handle()));
    EXPECT_TRUE(IsWindow(Form.Handle())) << "hidden, not destroyed";
}

// An exception that escapes an event handler is shown in the error box and
// the program goes on; the same holds for OnCreate.
TEST(Forms, ExceptionInAHandlerIsShownAndTheProgramGoesOn)
{
    test::TExceptionRecorder Errors;
    TForm Form;
    TButton Button(&Form, {8, 8, 75, 25}, "Go");
    int Clicks = 0;
    Button.OnClick = [&] {
        if (++Clicks == 1) throw Exception("Unable to open help file C:\\x\\dkess.chm");
        if (Clicks == 2) throw std::runtime_error("standard");
    };
    // The button's click as its parent receives it.
    const WPARAM Command = MAKEWPARAM(GetDlgCtrlID(Button.Handle()), BN_CLICKED);
    for (int i = 0; i < 3; ++i)
        SendMessageW(Form.Handle(), WM_COMMAND, Command, reinterpret_cast<LPARAM>(Button.Handle()));
    EXPECT_EQ(Clicks, 3);
    EXPECT_EQ(Errors.Messages, (std::vector<std::string>{"Unable to open help file C:\\x\\dkess.chm", "standard"}));

    struct TFailingForm : TForm {
        TFailingForm()
        {
            OnCreate = [] { throw Exception("Invalid version info record in file x"); };
        }
    };
    auto Created = Application().CreateForm<TFailingForm>();
    EXPECT_TRUE(Created);
    EXPECT_EQ(Errors.Messages.back(), "Invalid version info record in file x");
}

// A form's own message handling: F1 reaches OnHelp once, and a raw message
// (WM_COPYDATA here) reaches an overridden WndProc with its result.
TEST(Forms, HelpKeyAndRawMessages)
{
    struct TReceiver : TForm {
        std::string Received;
        void WndProc(TMessage& Message) override
        {
            if (Message.Msg != WM_COPYDATA) return TForm::WndProc(Message);
            auto* Data = reinterpret_cast<COPYDATASTRUCT*>(Message.LParam);
            Received.assign(static_cast<const char*>(Data->lpData), Data->cbData);
            Message.Result = Data->dwData == 999;
        }
    } Form;
    TEdit Edit(&Form, {8, 8, 140, 21});
    std::vector<unsigned> Commands;
    Form.OnHelp = [&](unsigned Command, intptr_t, bool& CallHelp) {
        Commands.push_back(Command);
        CallHelp = false;
    };
    Form.SetAcceptFiles(true);
    EXPECT_TRUE(GetWindowLongPtrW(Form.Handle(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    Form.Show();
    Edit.SetFocus();
    // F1 in a field asks the form for help, once.
    ASSERT_TRUE(test::PressKey(Form.Handle(), VK_F1));
    test::PumpUntil([&] { return !Commands.empty(); }, 2000);
    test::PumpInput();
    EXPECT_EQ(Commands, (std::vector<unsigned>{HELP_CONTEXT}));

    char Text[] = "C:\\a\\x.txt,";
    COPYDATASTRUCT Data{999, sizeof Text, Text};
    EXPECT_EQ(SendMessageW(Form.Handle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&Data)), 1);
    EXPECT_EQ(Form.Received, std::string(Text, sizeof Text));
    Data.dwData = 5;
    EXPECT_EQ(SendMessageW(Form.Handle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&Data)), 0);
}

// A drop as the shell makes it: a DROPFILES header, then the names, each
// ended by a NUL, then one more NUL; wide names when Wide is set.
HDROP MakeDrop(const std::vector<std::string>& Names, bool Wide)
{
    std::string Bytes;
    for (const auto& Name : Names) {
        if (Wide) {
            const std::wstring W = WideText(Name);
            Bytes.append(reinterpret_cast<const char*>(W.c_str()), (W.size() + 1) * sizeof(wchar_t));
        } else {
            Bytes.append(Name.c_str(), Name.size() + 1);
        }
    }
    Bytes.append(Wide ? sizeof(wchar_t) : 1, '\0');
    HGLOBAL Memory = GlobalAlloc(GHND, sizeof(DROPFILES) + Bytes.size());
    auto* Header = static_cast<DROPFILES*>(GlobalLock(Memory));
    Header->pFiles = sizeof(DROPFILES);
    Header->fWide = Wide;
    std::memcpy(reinterpret_cast<char*>(Header) + sizeof(DROPFILES), Bytes.data(), Bytes.size());
    GlobalUnlock(Memory);
    return static_cast<HDROP>(Memory);
}

// The names of a drop arrive whole and exact: non-ASCII names as they are
// (the 8-bit call would give "Omega" and "?"), and paths longer than
// MAX_PATH without being cut.
TEST(Forms, DroppedFilesGivesWholeUtf8Names)
{
    const std::string Long = "C:\\" + std::string(120, 'd') + "\\" + std::string(150, 'n') + "\\日本.txt";
    ASSERT_GT(WideText(Long).size(), size_t(MAX_PATH));
    struct Case {
        const char* Name;
        std::vector<std::string> Files;
        bool Wide;
    };
    const Case Cases[] = {
        {"wide, non-ASCII and long", {"C:\\Ωmega 日本 😀.txt", Long, "Z:\\tmp\\a b.txt"}, true},
        {"wide, one name", {"C:\\x.txt"}, true},
        {"8-bit", {"C:\\a.txt", "C:\\b c.doc"}, false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        HDROP Drop = MakeDrop(C.Files, C.Wide);
        EXPECT_EQ(DroppedFiles(Drop), C.Files);
        DragFinish(Drop);
    }
}

}  // namespace
}  // namespace dk
