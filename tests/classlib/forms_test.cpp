#include "classlib/Forms.h"

#include <gtest/gtest.h>

#include "UiTest.h"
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

TEST(Forms, CaptionButtonsFollowBorderIcons)
{
    TForm Form;
    Form.SetBorderStyle(TFormBorderStyle::Single);
    Form.SetBorderIcons(biSystemMenu | biMinimize);
    const auto Style = GetWindowLongPtrA(Form.Handle(), GWL_STYLE);
    EXPECT_TRUE(Style & WS_MINIMIZEBOX);
    EXPECT_FALSE(Style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(Style & WS_THICKFRAME);
    Form.SetBorderStyle(TFormBorderStyle::Dialog);
    Form.SetBorderIcons(0);
    EXPECT_FALSE(GetWindowLongPtrA(Form.Handle(), GWL_STYLE) & WS_SYSMENU);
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
        PostMessageA(Dialog.Handle(), WM_CLOSE, 0, 0);  // the caption's close button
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
    SendMessageA(Form.Handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindowVisible(Form.Handle()));
    Choice = TCloseAction::Hide;
    SendMessageA(Form.Handle(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindowVisible(Form.Handle()));
    EXPECT_TRUE(IsWindow(Form.Handle())) << "hidden, not destroyed";
}

// An exception that escapes an event handler is shown in the error box and
// the program goes on; the same holds for OnCreate.
TEST(Forms, ExceptionInAHandlerIsShownAndTheProgramGoesOn)
{
    test::TExceptionRecorder Errors;
    TForm Form;
    TButton Button(&Form, "Go");
    int Clicks = 0;
    Button.OnClick = [&] {
        if (++Clicks == 1) throw Exception("Unable to open help file C:\\x\\dkess.chm");
        if (Clicks == 2) throw std::runtime_error("standard");
    };
    // The button's click as its parent receives it.
    const WPARAM Command = MAKEWPARAM(GetDlgCtrlID(Button.Handle()), BN_CLICKED);
    for (int i = 0; i < 3; ++i)
        SendMessageA(Form.Handle(), WM_COMMAND, Command, reinterpret_cast<LPARAM>(Button.Handle()));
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
    TEdit Edit(&Form);
    std::vector<unsigned> Commands;
    Form.OnHelp = [&](unsigned Command, intptr_t, bool& CallHelp) {
        Commands.push_back(Command);
        CallHelp = false;
    };
    Form.SetAcceptFiles(true);
    EXPECT_TRUE(GetWindowLongPtrA(Form.Handle(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    Form.Show();
    PostMessageA(Edit.Handle(), WM_KEYDOWN, VK_F1, 0);
    test::PumpUntil([&] { return !Commands.empty(); }, 2000);
    test::PumpPending();
    EXPECT_EQ(Commands, (std::vector<unsigned>{HELP_CONTEXT}));

    char Text[] = "C:\\a\\x.txt,";
    COPYDATASTRUCT Data{999, sizeof Text, Text};
    EXPECT_EQ(SendMessageA(Form.Handle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&Data)), 1);
    EXPECT_EQ(Form.Received, std::string(Text, sizeof Text));
    Data.dwData = 5;
    EXPECT_EQ(SendMessageA(Form.Handle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&Data)), 0);
}

}  // namespace
}  // namespace dk
