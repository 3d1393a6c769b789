#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include "UiTest.h"
#include "classlib/ComCtrls.h"
#include "classlib/Dialogs.h"
#include "classlib/Forms.h"
#include "classlib/StdCtrls.h"

namespace dk {
namespace {

TEST(ListView, SelectedRowsComeFromTheTopDown)
{
    TForm Form;
    TListView List(&Form);
    List.SetBounds(0, 0, 300, 200);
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

TEST(ListView, DoubleClickReachesItsHandler)
{
    TForm Form;
    TListView List(&Form);
    int Clicks = 0;
    List.OnDblClick = [&] { ++Clicks; };
    NMHDR Header{List.Handle(), UINT_PTR(GetDlgCtrlID(List.Handle())), UINT(NM_DBLCLK)};
    SendMessageA(Form.Handle(), WM_NOTIFY, Header.idFrom, reinterpret_cast<LPARAM>(&Header));
    EXPECT_EQ(Clicks, 1);
}

TEST(Controls, NotificationsReachControlsInsideContainers)
{
    TForm Form;
    TPageControl Pages(&Form);
    Pages.SetBounds(8, 8, 300, 200);
    TTabSheet First(&Pages, "Password"), Second(&Pages, "About");
    TGroupBox Group(&First, "  Change Password  ");
    TEdit Edit(&Group);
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
    TEdit Edit(&Form);
    Edit.SetPasswordChar('*');
    EXPECT_EQ(SendMessageA(Edit.Handle(), EM_GETPASSWORDCHAR, 0, 0), '*');
    Edit.SetPasswordChar(0);
    EXPECT_EQ(SendMessageA(Edit.Handle(), EM_GETPASSWORDCHAR, 0, 0), 0);
}

TEST(Controls, LabelSizesItselfToItsText)
{
    TForm Form;
    TLabel Label(&Form, "File: ");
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
