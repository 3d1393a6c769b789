#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "UiTest.h"
#include "classlib/ComCtrls.h"
#include "classlib/Dialogs.h"
#include "classlib/Encoding.h"
#include "classlib/Exceptions.h"
#include "classlib/Forms.h"
#include "classlib/StdCtrls.h"

namespace dk {
namespace {

TEST(ListView, SelectedRowsComeFromTheTopDown)
{
    TForm Form;
    TListView List(&Form, {0, 0, 300, 200});
    List.SetRowSelect(true);
    List.AddColumn("File", 100);
    List.AddColumn("Path", 200);
    for (const char* Name : {"a.txt", "b.txt", "c.txt"}) List.AddItem(Name, "C:\\d\\");
    EXPECT_TRUE(List.SelectedIndexes().empty());
    List.SetSelected(2, true);
    List.SetSelected(0, true);
    EXPECT_EQ(List.SelectedIndexes(), (std::vector<int>{0, 2}));
    EXPECT_EQ(List.ItemCaption(2), "c.txt");
    EXPECT_EQ(List.SubItem(2), "C:\\d\\");
    List.Clear();
    EXPECT_EQ(List.Count(), 0);
}

// Rows that stay with their owner: the control asks for each text, long and
// wide ones included, and a new count leaves no row selected that stood for
// another entry before. A stored row cannot be added to it.
TEST(ListView, OwnedRowsComeFromTheOwner)
{
    TForm Form;
    TListView List(&Form, {0, 0, 300, 200}, TListRows::Owned);
    List.AddColumn("File", 100);
    List.AddColumn("Path", 200);
    std::vector<std::string> Rows{"a.txt", "Ωmega 日本 😀", std::string(300, 'x') + "😀"};
    List.OnRowText = [&](int Row, int Column) {
        return size_t(Row) < Rows.size() ? (Column == 0 ? Rows[size_t(Row)] : "C:\\" + Rows[size_t(Row)]) : "";
    };
    List.SetRowCount(int(Rows.size()));
    ASSERT_EQ(List.Count(), 3);
    for (int Row = 0; Row < 3; ++Row) {
        EXPECT_EQ(List.ItemCaption(Row), Rows[size_t(Row)]);
        EXPECT_EQ(List.SubItem(Row), "C:\\" + Rows[size_t(Row)]);
    }
    List.SetSelected(1, true);
    List.SetSelected(2, true);
    EXPECT_EQ(List.SelectedIndexes(), (std::vector<int>{1, 2}));

    Rows.erase(Rows.begin());
    List.SetRowCount(int(Rows.size()));
    EXPECT_EQ(List.Count(), 2);
    EXPECT_TRUE(List.SelectedIndexes().empty());
    EXPECT_EQ(List.FocusedSelected(), -1);
    EXPECT_EQ(List.ItemCaption(0), "Ωmega 日本 😀");

    EXPECT_THROW(List.AddItem("b.txt", "C:\\"), EInvalidOperation);
    List.Clear();
    EXPECT_EQ(List.Count(), 0);
}

// The text of a windowed control's tooltip, as the tooltip holds it.
std::wstring ToolText(TForm& Form, TWinControl& Control)
{
    std::wstring Text(1024, L'\0');  // the size the message assumes
    TTTOOLINFOW Info{};
    Info.cbSize = TTTOOLINFOW_V2_SIZE;
    Info.hwnd = Control.Parent()->Handle();
    Info.uId = reinterpret_cast<UINT_PTR>(Control.Handle());
    Info.lpszText = Text.data();
    SendMessageW(Form.ToolTip(), TTM_GETTEXTW, Text.size(), reinterpret_cast<LPARAM>(&Info));
    Text.resize(wcslen(Text.c_str()));
    return Text;
}

// Text goes in and comes out as UTF-8, exactly: Greek, CJK and a character
// outside the BMP (a surrogate pair in UTF-16) survive, where the 8-bit
// calls would give "Omega ?? ?". The long one outgrows the first buffer.
TEST(Controls, TextRoundTripsThroughCaptionsAndListItems)
{
    const std::string Texts[] = {"Ωmega 日本 😀", "C:\\Ωmega\\日本\\😀.txt", std::string(300, 'x') + "😀"};
    TForm Form;
    TButton Button(&Form, {8, 8, 75, 25});
    TEdit Edit(&Form, {8, 40, 140, 21});
    TListView List(&Form, {8, 70, 300, 200});
    List.AddColumn("File", 100);
    List.AddColumn("Ωmega 日本 😀", 200);
    for (const std::string& Text : Texts) {
        SCOPED_TRACE(Text);
        Button.SetCaption(Text);
        EXPECT_EQ(Button.Caption(), Text);
        Button.SetHint(Text);
        Button.SetShowHint(true);
        EXPECT_EQ(ToolText(Form, Button), WideText(Text));
        Edit.SetText(Text);
        EXPECT_EQ(Edit.Text(), Text);
        // The system holds it as the UTF-16 of the same text.
        wchar_t Held[512] = {};
        GetWindowTextW(Edit.Handle(), Held, 512);
        EXPECT_EQ(std::wstring(Held), WideText(Text));

        const int Row = List.AddItem(Text, "sub " + Text);
        EXPECT_EQ(List.ItemCaption(Row), Text);
        EXPECT_EQ(List.SubItem(Row), "sub " + Text);
    }
    Form.SetCaption(Texts[0]);
    EXPECT_EQ(Form.Caption(), Texts[0]);
    TPageControl Pages(&Form, {320, 8, 200, 100});
    TTabSheet Sheet(&Pages, Texts[0]);
    wchar_t Tab[64] = {};
    TCITEMW Item{};
    Item.mask = TCIF_TEXT;
    Item.pszText = Tab;
    Item.cchTextMax = 64;
    SendMessageW(Pages.Handle(), TCM_GETITEMW, 0, reinterpret_cast<LPARAM>(&Item));
    EXPECT_EQ(Utf8Text(Tab), Texts[0]);
    // A text that is not UTF-8 is refused, not shown as something else.
    EXPECT_THROW(Button.SetCaption("\xC3("), EConvertError);
}

// A control whose parent does not exist yet, as happens when a form
// declares a member before its parent, fails at once with a clear message
// instead of making a window in the wrong place (or none).
TEST(Controls, ParentDeclaredAfterItsChildIsAnError)
{
    struct TWrongOrder : TForm {
        TEdit Password{&Group, {8, 8, 100, 21}};
        TGroupBox Group{this, {8, 8, 200, 100}, "Password"};
    };
    struct TWrongOrderGraphic : TForm {
        TImage Picture{&Page, {0, 0, 16, 16}};
        TGroupBox Page{this, {8, 8, 200, 100}};
    };
    struct TRightOrder : TForm {
        TGroupBox Group{this, {8, 8, 200, 100}, "Password"};
        TEdit Password{&Group, {8, 8, 100, 21}};
    };
    for (const auto& Make : std::initializer_list<std::function<void()>>{
             [] { TWrongOrder Form; }, [] { auto Form = std::make_unique<TWrongOrder>(); },
             [] { TWrongOrderGraphic Form; }}) {
        try {
            Make();
            ADD_FAILURE() << "no error";
        } catch (const EInvalidOperation& E) {
            EXPECT_STREQ(E.what(), "Control has no parent window: declare its parent before it");
        }
    }
    TRightOrder Form;
    EXPECT_EQ(GetParent(Form.Password.Handle()), Form.Group.Handle());
    EXPECT_EQ(Form.Group.Controls(), (std::vector<TControl*>{&Form.Password}));

    // A parent that is gone is no parent either.
    auto Gone = std::make_unique<TGroupBox>(&Form, TBounds{0, 0, 50, 50});
    TWinControl* Stale = Gone.get();
    Gone.reset();
    EXPECT_THROW({ TButton Late(Stale, TBounds{}); }, EInvalidOperation);
}

// Controls take their place from the statement that makes them.
TEST(Controls, BoundsGivenAtConstruction)
{
    TForm Form;
    TButton Button(&Form, {10, 20, 75, 25}, "OK");
    RECT R;
    GetWindowRect(Button.Handle(), &R);
    MapWindowPoints(nullptr, Form.Handle(), reinterpret_cast<POINT*>(&R), 2);
    EXPECT_EQ(R.left, 10);
    EXPECT_EQ(R.top, 20);
    EXPECT_EQ(R.right - R.left, 75);
    EXPECT_EQ(R.bottom - R.top, 25);
    TImage Image(&Form, {5, 6, 7, 8});
    EXPECT_EQ(Image.BoundsRect().right, 12);
    EXPECT_EQ(Image.BoundsRect().bottom, 14);
}

TEST(ListView, DoubleClickReachesItsHandler)
{
    TForm Form;
    TListView List(&Form);
    int Clicks = 0;
    List.OnDblClick = [&] { ++Clicks; };
    NMHDR Header{List.Handle(), UINT_PTR(GetDlgCtrlID(List.Handle())), UINT(NM_DBLCLK)};
    SendMessageW(Form.Handle(), WM_NOTIFY, Header.idFrom, reinterpret_cast<LPARAM>(&Header));
    EXPECT_EQ(Clicks, 1);
}

TEST(Controls, NotificationsReachControlsInsideContainers)
{
    TForm Form;
    TPageControl Pages(&Form, {8, 8, 300, 200});
    TTabSheet First(&Pages, "Password"), Second(&Pages, "About");
    TGroupBox Group(&First, {8, 8, 234, 100}, "  Change Password  ");
    TEdit Edit(&Group, {80, 22, 140, 21});
    int Changes = 0;
    Edit.OnChange = [&] { ++Changes; };
    Edit.SetText("secret");
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(Pages.ActivePage(), &First);
    EXPECT_TRUE(IsWindowVisible(First.Handle()) || !IsWindowVisible(Form.Handle()));

    Pages.SetActivePage(&Second);
    EXPECT_FALSE(First.Visible());
    EXPECT_TRUE(Second.Visible());

    // Disabling the group disables the fields in it; enabling brings them back.
    Group.SetEnabled(false);
    EXPECT_FALSE(IsWindowEnabled(Edit.Handle()));
    Group.SetEnabled(true);
    EXPECT_TRUE(IsWindowEnabled(Edit.Handle()));
}

TEST(Controls, PasswordCharacterToggles)
{
    TForm Form;
    TEdit Edit(&Form, {});
    Edit.SetPasswordChar('*');
    EXPECT_EQ(SendMessageW(Edit.Handle(), EM_GETPASSWORDCHAR, 0, 0), '*');
    Edit.SetPasswordChar(0);
    EXPECT_EQ(SendMessageW(Edit.Handle(), EM_GETPASSWORDCHAR, 0, 0), 0);
}

TEST(Controls, LabelSizesItselfToItsText)
{
    TForm Form;
    TLabel Label(&Form, {}, "File: ");
    const int Short = Label.Width();
    Label.SetCaption("File: a rather longer name.txt");
    EXPECT_GT(Label.Width(), Short);
    EXPECT_GT(Label.Height(), 0);
}

TEST(OpenDialog, ResultBufferToFullPaths)
{
    using namespace std::string_literals;
    struct Case {
        std::string Buffer;
        std::vector<std::string> Paths;
    };
    const Case Cases[] = {
        {"C:\\a\\x.txt\0\0"s, {"C:\\a\\x.txt"}},
        {"C:\\a b\0x.txt\0y z.doc\0\0"s, {"C:\\a b\\x.txt", "C:\\a b\\y z.doc"}},
        {"C:\\\0x.txt\0y.doc\0\0"s, {"C:\\x.txt", "C:\\y.doc"}},  // a drive root ends in "\" already
        {"\0\0"s, {}},
        {"C:\\a\0x.txt"s, {"C:\\a\\x.txt"}},  // cut off without its end marks
    };
    for (const Case& C : Cases) EXPECT_EQ(ParseOpenFileNames(C.Buffer), C.Paths) << C.Buffer;
    EXPECT_EQ(FilterToDialog("All Files|*.*"), "All Files\0*.*\0\0"s);
}

}  // namespace
}  // namespace dk
