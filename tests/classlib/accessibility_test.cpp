// Windowless buttons for the keyboard and for assistive technology: the
// elements that a window adds to its standard accessible object, their
// default action, and the dialog keys Enter, Esc and Alt with a letter.
#include "classlib/Accessibility.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AccessibleTest.h"
#include "app/imagebutton.h"
#include "classlib/Forms.h"
#include "classlib/StdCtrls.h"

namespace dk::test {
namespace {

// One table drives both functions, so the text that is read and the letter that is marked are
// checked against the same caption.
TEST(Accelerators, CaptionsReadWithoutTheMarkAndNameTheirLetter)
{
    // A Letter of 0 means the caption marks none. In "&& &x" the doubled mark reads as one plain
    // ampersand and the single one before x marks it, giving "& x" and X. In "end&" the last
    // ampersand has no letter after it, so it stays in the text.
    const struct {
        const char* Caption;
        const char* Read;
        wchar_t Letter;
    } Cases[] = {
        {"&Add", "Add", L'A'},
        {"Op&tions", "Options", L'T'},
        {"Save && go", "Save & go", 0},
        {"&& &x", "& x", L'X'},
        {"Help", "Help", 0},
        {"end&", "end&", 0},
        {"&\xc3\xa4nder", "\xc3\xa4nder", L'\xc4'},  // a letter beyond ASCII, upper-cased
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Caption);
        EXPECT_EQ(StripAccelerator(Case.Caption), Case.Read);
        EXPECT_EQ(AcceleratorOf(Case.Caption), Case.Letter);
    }
    // The typed character matches in either case, but only against the marked letter: d occurs in
    // "Add" without a mark, and "Help" has no mark at all, so its first letter does not count.
    EXPECT_TRUE(IsAccelerator(L'a', "&Add"));
    EXPECT_TRUE(IsAccelerator(L'A', "&Add"));
    EXPECT_FALSE(IsAccelerator(L'd', "&Add"));
    EXPECT_FALSE(IsAccelerator(L'h', "Help"));
}

// A shown form with an edit field and three buttons: Add (Enter), Cancel
// (Esc) and a disabled Delete, each with Alt and its letter.
class WindowlessButtons : public ::testing::Test {
protected:
    void SetUp() override
    {
        Form.SetCaption("Buttons");
        Form.SetBorderStyle(TFormBorderStyle::Single);
        Form.SetClientSize(320, 120);
        Form.SetPosition(TPosition::ScreenCenter);
        Form.DefaultControl = &Add;
        Form.CancelControl = &Cancel;
        Delete.SetEnabled(false);
        Add.SetHint("Add files");
        // B is captured by value because the loop variable is gone by the time a click comes. The
        // handler records the caption without its mark, so pressing "&Cancel" adds "Cancel".
        for (TImageButton* B : {&Add, &Cancel, &Delete})
            B->OnClick = [this, B] { Clicks.push_back(StripAccelerator(B->Caption())); };
        Form.Show();
        Edit.SetFocus();
        PumpPending();
    }

    // Declared before the controls because they take its address when constructed; members are
    // destroyed in reverse order, so the form outlives them.
    TForm Form;
    TEdit Edit{&Form, {10, 10, 200, 21}};
    // Declared out of their order on the form: elements follow their places.
    TImageButton Cancel{&Form, {110, 80, 90, 30}, "&Cancel"};
    // Add stands at x 10, Cancel at 110 and Delete at 210. The edit field is child 1, so the
    // buttons get the ids 2, 3 and 4 from left to right, although Cancel is constructed before
    // Add.
    TImageButton Add{&Form, {10, 80, 90, 30}, "&Add"};
    TImageButton Delete{&Form, {210, 80, 90, 30}, "&Delete"};
    std::vector<std::string> Clicks;
};

TEST_F(WindowlessButtons, AreElementsAfterTheChildWindows)
{
    TComPtr<IAccessible> Object = ClientObject(Form.Handle());
    ASSERT_TRUE(Object);
    LONG Count = 0;
    ASSERT_EQ(Object->get_accChildCount(&Count), S_OK);
    EXPECT_EQ(Count, 4) << "the edit field and three buttons";

    const std::vector<TAccChild> Children = AccChildren(Object.Get());
    ASSERT_EQ(Children.size(), 4u);
    EXPECT_EQ(Children[0].Window, Edit.Handle()) << "the edit field keeps its own object";
    const struct {
        LONG Id;
        const char* Name;
        LONG State;
        const char* Shortcut;
    } Expected[] = {
        {2, "Add", STATE_SYSTEM_DEFAULT, "Enter"},
        {3, "Cancel", 0, "Esc"},
        {4, "Delete", STATE_SYSTEM_UNAVAILABLE, "Alt+D"},
    };
    for (size_t i = 0; i < std::size(Expected); ++i) {
        SCOPED_TRACE(Expected[i].Name);
        // Children[0] is the edit field, so the expected rows start one further on: row 0, Add, is
        // Children[1] with id 2. Enter and Esc are reported in place of the marked letter; Delete
        // has neither role and shows Alt+D.
        const TAccChild& Child = Children[i + 1];
        EXPECT_EQ(Child.Id, Expected[i].Id);
        EXPECT_EQ(Child.Name, Expected[i].Name);
        EXPECT_EQ(Child.Role, ROLE_SYSTEM_PUSHBUTTON);
        EXPECT_EQ(Child.State, Expected[i].State);
        EXPECT_EQ(Child.Action, "Press");
        EXPECT_EQ(Child.Shortcut, Expected[i].Shortcut);
    }

    BSTR Description = nullptr;
    EXPECT_EQ(Object->get_accDescription(ChildId(2), &Description), S_OK);
    EXPECT_EQ(Utf8Of(Description), "Add files") << "the hint";
    // Starts as a non-null dummy so that the null check below proves the call cleared it; it must
    // not be dereferenced.
    IDispatch* Simple = reinterpret_cast<IDispatch*>(1);
    EXPECT_EQ(Object->get_accChild(ChildId(2), &Simple), S_FALSE);
    EXPECT_EQ(Simple, nullptr) << "an element has no object of its own";
    BSTR Name = nullptr;
    // The ids end at 4, so 5 is the first one out of range.
    EXPECT_EQ(Object->get_accName(ChildId(5), &Name), E_INVALIDARG);
    EXPECT_EQ(Name, nullptr);
}

TEST_F(WindowlessButtons, PlaceHitTestAndNavigationFollowTheButtons)
{
    TComPtr<IAccessible> Object = ClientObject(Form.Handle());
    ASSERT_TRUE(Object);
    // The button's place is relative to the form's client area while accLocation and accHitTest
    // work in screen coordinates, so the corner is converted first.
    POINT Origin{Cancel.Left(), Cancel.Top()};
    ClientToScreen(Form.Handle(), &Origin);
    LONG X = 0, Y = 0, W = 0, H = 0;
    ASSERT_EQ(Object->accLocation(&X, &Y, &W, &H, ChildId(3)), S_OK);
    EXPECT_EQ(std::vector<LONG>({X, Y, W, H}), std::vector<LONG>({Origin.x, Origin.y, 90, 30}));

    VARIANT Hit;
    VariantInit(&Hit);
    // Half of 90 by 30 is 45 and 15, the middle of Cancel.
    ASSERT_EQ(Object->accHitTest(Origin.x + 45, Origin.y + 15, &Hit), S_OK);
    EXPECT_EQ(V_VT(&Hit), VT_I4);
    EXPECT_EQ(V_I4(&Hit), 3);

    // Child 1 is the edit field, so the last two rows step between a child window and an element,
    // in both directions. Down from 3 leads to 4 even though the buttons stand side by side.
    const struct {
        LONG From, Direction, To;  // To 0: nothing there (S_FALSE)
    } Moves[] = {
        {CHILDID_SELF, NAVDIR_LASTCHILD, 4},
        {2, NAVDIR_NEXT, 3},
        {3, NAVDIR_DOWN, 4},
        {4, NAVDIR_NEXT, 0},
        {2, NAVDIR_PREVIOUS, 1},
        {1, NAVDIR_NEXT, 2},
    };
    for (const auto& Move : Moves) {
        SCOPED_TRACE(std::to_string(Move.From) + " in direction " + std::to_string(Move.Direction));
        VARIANT End;
        VariantInit(&End);
        EXPECT_EQ(Object->accNavigate(Move.Direction, ChildId(Move.From), &End), Move.To ? S_OK : S_FALSE);
        EXPECT_EQ(V_VT(&End), Move.To ? VT_I4 : VT_EMPTY);
        if (Move.To) {
            EXPECT_EQ(V_I4(&End), Move.To);
        }
    }
}

TEST_F(WindowlessButtons, DefaultActionPressesAnEnabledButtonOnly)
{
    TComPtr<IAccessible> Object = ClientObject(Form.Handle());
    ASSERT_TRUE(Object);
    EXPECT_EQ(Object->accDoDefaultAction(ChildId(4)), E_FAIL) << "Delete is disabled";
    ASSERT_EQ(Object->accDoDefaultAction(ChildId(3)), S_OK);
    // Nothing has pumped messages since the call, so the click cannot have arrived yet; PumpUntil
    // below lets it run. The final comparison also shows that the refused action on Delete left no
    // click behind.
    EXPECT_EQ(Clicks, std::vector<std::string>{}) << "the press is posted: the tool does not wait for it";
    ASSERT_TRUE(PumpUntil([this] { return !Clicks.empty(); }));
    EXPECT_EQ(Clicks, std::vector<std::string>{"Cancel"});
}

TEST_F(WindowlessButtons, ObjectOutlivingItsWindowSaysSo)
{
    // Declared outside the block so that this reference is still held after the form and its
    // button are destroyed.
    TComPtr<IAccessible> Object;
    {
        TForm Other;
        TImageButton Button{&Other, {0, 0, 90, 30}, "Ok"};
        Other.Show();
        Object = ClientObject(Other.Handle());
        ASSERT_TRUE(Object);
        // This form has no child window, so its only button is element 1, not 2 as in the fixture.
        ASSERT_EQ(ElementNamed(Object.Get(), "Ok"), 1);
    }
    LONG Count = -1;
    EXPECT_EQ(Object->get_accChildCount(&Count), RPC_E_DISCONNECTED);
    EXPECT_EQ(Object->accDoDefaultAction(ChildId(1)), RPC_E_DISCONNECTED);
}

TEST_F(WindowlessButtons, DialogKeysPressTheirButtons)
{
    const struct {
        const char* What;
        WORD Key;
        bool Alt;
        std::vector<std::string> Clicks;
    } Cases[] = {
        {"Enter", VK_RETURN, false, {"Add"}},
        {"Esc", VK_ESCAPE, false, {"Cancel"}},
        {"Alt+A", 'A', true, {"Add"}},
        {"Alt+C", 'C', true, {"Cancel"}},
        {"Alt+D on the disabled button", 'D', true, {}},
        {"Alt+X, which no caption marks", 'X', true, {}},
        {"A without Alt, typed into the field", 'A', false, {}},
    };
    ASSERT_EQ(GetFocus(), Edit.Handle());
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        Clicks.clear();
        ASSERT_TRUE(PressKey(Form.Handle(), Case.Key, Case.Alt));
        // PressKey only sends the key. Rows that expect no click have no event to wait for, so the
        // queue is drained before the comparison; otherwise they would pass before the key was
        // handled.
        PumpInput();
        EXPECT_EQ(Clicks, Case.Clicks);
    }
    // With the focus still in the edit field, the same Enter that pressed Add in the table must
    // now press nothing.
    Form.DefaultControl = nullptr;
    Clicks.clear();
    ASSERT_TRUE(PressKey(Form.Handle(), VK_RETURN));
    PumpInput();
    EXPECT_EQ(Clicks, std::vector<std::string>{}) << "a form without a default button";
}

}  // namespace
}  // namespace dk::test
