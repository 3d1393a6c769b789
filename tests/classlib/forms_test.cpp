#include "classlib/Forms.h"

#include <gtest/gtest.h>

#include <shlobj.h>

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
    PostMessageW(Edit.Handle(), WM_KEYDOWN, VK_F1, 0);
    test::PumpUntil([&] { return !Commands.empty(); }, 2000);
    test::PumpPending();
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
