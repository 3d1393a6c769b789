/*
 * Drives an image button on a real form with mouse messages and checks the events it raises, its
 * state and the pixels it leaves on the screen. Most tests share a fixture whose handlers append
 * to one event list, so the order of different events is compared too. Fades are stepped by hand
 * through FadeTimerTick rather than by waiting for a timer, and each frame can be checked against
 * a blend worked out here. The last two tests stand apart from the fixture: one clicks the button
 * inside a modal loop, the other compares generated button pictures.
 */
#include "app/imagebutton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "UiTest.h"
#include "classlib/Forms.h"
#include "classlib/Timers.h"

namespace dk {
namespace {

using test::ScreenPixel;
using test::SendMouse;
using test::Solid;

// Colours chosen so that the blend's truncation shows.
constexpr COLORREF NormalColor = RGB(201, 13, 77);
constexpr COLORREF UpColor = RGB(3, 250, 128);
constexpr COLORREF DownColor = RGB(40, 40, 160);

// The blend of one colour byte: (blend × normal + (100 − blend) × over) div 100.
int BlendByte(int Blend, int Normal, int Over) { return (Blend * Normal + (100 - Blend) * Over) / 100; }

// The blend is the share of the normal colour: 100 gives NormalColor, 0 gives UpColor. At 50 the
// green byte is (50 × 13 + 50 × 250) / 100 = 131, cut from 131.5, so a frame that rounded up would
// fail the comparison.
COLORREF BlendColor(int Blend)
{
    return RGB(BlendByte(Blend, GetRValue(NormalColor), GetRValue(UpColor)),
               BlendByte(Blend, GetGValue(NormalColor), GetGValue(UpColor)),
               BlendByte(Blend, GetBValue(NormalColor), GetBValue(UpColor)));
}

// A shown form with one 60×30 button at (20,20), and counters of its events.
class ImageButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Form.SetBorderStyle(TFormBorderStyle::Single);
        Form.SetClientSize(200, 100);
        Form.SetPosition(TPosition::ScreenCenter);
        Button.SetPicUp(Solid(60, 30, UpColor));
        Button.SetPicDown(Solid(60, 30, DownColor));
        Button.SetPic(Solid(60, 30, NormalColor));
        // Gives only the place; the 60×30 size has come from SetPic.
        Button.SetPos(20, 20);
        Button.OnClick = [this] { Events.push_back("click"); };
        Button.OnMouseEnter = [this] { Events.push_back("enter"); };
        Button.OnMouseLeave = [this] { Events.push_back("leave"); };
        Button.OnMouseDown = [this](TMouseButton, TShiftState, int, int) { Events.push_back("down"); };
        Button.OnMouseUp = [this](TMouseButton, TShiftState, int, int) { Events.push_back("up"); };
        Form.Show();
        // Paints now instead of when the message queue runs empty, because the tests read screen
        // pixels straight away.
        UpdateWindow(Form.Handle());
        test::PumpPending();
    }
    // Lets go of the mouse when a test ends between press and release, so the capture does not
    // carry over.
    void TearDown() override { ReleaseCapture(); }

    HWND Window() const { return Form.Handle(); }
    // The button covers x 20 to 79 and y 20 to 49, so this point is its middle.
    COLORREF Shown() const { return ScreenPixel(Window(), 40, 35); }  // inside the button
    void MoveInside() { SendMouse(Window(), WM_MOUSEMOVE, 30, 30); }
    // Off the button but still within the 200×100 client area.
    void MoveOutside() { SendMouse(Window(), WM_MOUSEMOVE, 150, 80); }
    void Down(int X = 30, int Y = 30) { SendMouse(Window(), WM_LBUTTONDOWN, X, Y, MK_LBUTTON); }
    void Up(int X = 30, int Y = 30) { SendMouse(Window(), WM_LBUTTONUP, X, Y); }
    // Ticks until the fade stops; returns the blends of the frames drawn,
    // checking each frame on the screen.
    std::vector<int> RunFade(bool CheckScreen = true)
    {
        std::vector<int> Blends;
        // The limit of 30 makes a fade that never stops return too many blends instead of looping
        // forever.
        for (int i = 0; i < 30 && Button.Fading(); ++i) {
            Button.FadeTimerTick();
            // The tick that ends a fade is not counted as a frame. A full fade in gives 90 down to
            // 0 in ten ticks, and the eleventh only stops it.
            if (!Button.Fading()) break;
            Blends.push_back(Button.Blend());
            if (CheckScreen) {
                EXPECT_EQ(Shown(), BlendColor(Button.Blend())) << "frame at blend " << Button.Blend();
            }
        }
        return Blends;
    }

    TForm Form;
    // Declared after Form, because its parent must exist when it is constructed; it is also
    // destroyed first.
    TImageButton Button{&Form};
    std::vector<std::string> Events;
};

TEST_F(ImageButtonTest, SettingPicResizesAndDraws)
{
    EXPECT_EQ(Button.Width(), 60);
    EXPECT_EQ(Button.Height(), 30);
    EXPECT_EQ(Shown(), NormalColor);
    // x 85 is five pixels past the button's right edge at 80.
    EXPECT_EQ(ScreenPixel(Window(), 85, 35), ColorToRGB(clBtnFace)) << "nothing drawn beside it";
}

TEST_F(ImageButtonTest, FadesInAndOutInTenFrames)
{
    MoveInside();
    EXPECT_TRUE(Button.Hovering());
    EXPECT_TRUE(Button.Fading());
    EXPECT_EQ(RunFade(), (std::vector<int>{90, 80, 70, 60, 50, 40, 30, 20, 10, 0}));
    EXPECT_EQ(Button.Blend(), 0);
    EXPECT_EQ(Shown(), UpColor);

    // A repaint while the mouse rests on the button shows the normal picture.
    RedrawWindow(Window(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(Shown(), NormalColor);

    MoveOutside();
    EXPECT_FALSE(Button.Hovering());
    // The repaint left the blend at 0, so the fade out begins at 10 although the normal picture
    // was already on the screen.
    EXPECT_EQ(RunFade(), (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    EXPECT_EQ(Shown(), NormalColor);
    EXPECT_EQ(Events, (std::vector<std::string>{"enter", "leave"}));
}

TEST_F(ImageButtonTest, TurningBackMidFadeContinuesFromTheBlendReached)
{
    MoveInside();
    for (int i = 0; i < 2; ++i) Button.FadeTimerTick();
    EXPECT_EQ(Button.Blend(), 80);
    // Two ticks took the blend from 100 to 80. Leaving now must go on from there, so only 90 and
    // 100 remain.
    SendMessageW(Window(), WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(RunFade(), (std::vector<int>{90, 100}));
    EXPECT_EQ(Shown(), NormalColor);
}

TEST_F(ImageButtonTest, PressDragOutAndBackThenReleaseClicks)
{
    MoveInside();
    // Runs the blend down to 0, which is why the first tick after the leave gives 10.
    RunFade();
    Down();
    EXPECT_TRUE(Button.Pressed());
    // The capture keeps mouse messages coming to the form while the button is held, wherever the
    // pointer goes.
    EXPECT_EQ(GetCapture(), Window());
    EXPECT_EQ(Shown(), DownColor);

    MoveOutside();  // still held: a leave, and the fade back starts
    EXPECT_FALSE(Button.Hovering());
    EXPECT_TRUE(Button.Fading());
    Button.FadeTimerTick();
    EXPECT_EQ(Button.Blend(), 10);

    MoveInside();  // back in: pressed picture at once, the fade back goes on
    EXPECT_EQ(Shown(), DownColor);
    EXPECT_TRUE(Button.Fading());
    // The step is subtracted from the blend, so −10 raises it: 10 becomes 20 on the next tick.
    EXPECT_EQ(Button.FadeStep(), -10);
    Button.FadeTimerTick();
    EXPECT_EQ(Button.Blend(), 20);

    Up();
    EXPECT_FALSE(Button.Pressed());
    EXPECT_NE(GetCapture(), Window());
    // The release shows the whole PicUp, not a frame at the blend of 20 reached so far.
    EXPECT_EQ(Shown(), UpColor);
    // Coming back in raises a second "enter" but no second "down", and the click comes before
    // "up".
    EXPECT_EQ(Events, (std::vector<std::string>{"enter", "down", "leave", "enter", "click", "up"}));
}

TEST_F(ImageButtonTest, ReleaseOutsideDoesNotClick)
{
    MoveInside();
    Down();
    MoveOutside();
    Up(150, 80);
    EXPECT_FALSE(Button.Pressed());
    EXPECT_NE(GetCapture(), Window());
    EXPECT_EQ(std::count(Events.begin(), Events.end(), "click"), 0);
    // A later release inside, without a press, does not click either.
    MoveInside();
    // The release outside used up the press, so this one has nothing to complete.
    Up();
    EXPECT_EQ(std::count(Events.begin(), Events.end(), "click"), 0);
}

TEST_F(ImageButtonTest, DisabledIgnoresPressesButStillFades)
{
    Button.SetEnabled(false);
    MoveInside();
    EXPECT_TRUE(Button.Fading());
    RunFade();
    Down();
    EXPECT_FALSE(Button.Pressed());
    EXPECT_NE(GetCapture(), Window());
    EXPECT_EQ(Shown(), UpColor);
    Up();
    EXPECT_EQ(Shown(), UpColor);
    // Neither "down", "up" nor "click" is raised while disabled, but hovering still reports
    // "enter".
    EXPECT_EQ(Events, (std::vector<std::string>{"enter"}));
}

TEST_F(ImageButtonTest, UnsupportedShowsOnlyPicAndStillClicks)
{
    Button.Supported = false;
    MoveInside();
    EXPECT_FALSE(Button.Hovering());
    EXPECT_FALSE(Button.Fading());
    Down();
    EXPECT_EQ(Shown(), NormalColor);
    Up();
    EXPECT_EQ(Shown(), NormalColor);
    MoveOutside();
    EXPECT_FALSE(Button.Fading());
    // Without hovering there is no "enter" or "leave", yet a press and release still give their
    // three events.
    EXPECT_EQ(Events, (std::vector<std::string>{"down", "click", "up"}));
}

TEST_F(ImageButtonTest, ClickGivesItsModalResultToTheFormBeforeOnClick)
{
    // Starts from a result other than 0, so that the button's 0 shows up as a change.
    Form.SetModalResult(mrOk);
    int SeenInClick = -1;
    Button.ModalResult = 0;  // 0 is given too
    Button.OnClick = [&] { SeenInClick = Form.ModalResult(); };
    MoveInside();
    Down();
    Up();
    EXPECT_EQ(SeenInClick, 0);
    EXPECT_EQ(Form.ModalResult(), 0);
}

// Pictures of different sizes: a frame has PicUp's size; where Pic does
// not reach, the frame shows PicUp.
TEST_F(ImageButtonTest, PicturesOfDifferentSizes)
{
    struct Case {
        int PicW, PicH, UpW, UpH;
    };
    for (const Case& C : {Case{20, 10, 30, 15}, Case{30, 15, 20, 10}, Case{30, 15, 0, 0}, Case{0, 0, 30, 15}}) {
        SCOPED_TRACE(testing::Message() << C.PicW << "x" << C.PicH << " over " << C.UpW << "x" << C.UpH);
        Button.SetPicUp(Solid(C.UpW, C.UpH, UpColor));
        Button.SetPic(Solid(C.PicW, C.PicH, NormalColor));
        // Has to follow SetPic, which sizes the button to its picture.
        Button.SetBounds(20, 20, 40, 20);  // an empty Pic would leave nothing to hover
        SendMouse(Window(), WM_MOUSEMOVE, 21, 21);
        ASSERT_TRUE(Button.Hovering());
        // Five ticks bring the blend from 100 to 50.
        for (int i = 0; i < 5; ++i) Button.FadeTimerTick();
        const TBitmap& Frame = Button.WorkBitmap();
        EXPECT_EQ(Frame.Width(), C.UpW);
        EXPECT_EQ(Frame.Height(), C.UpH);
        for (int Y = 0; Y < Frame.Height(); ++Y)
            for (int X = 0; X < Frame.Width(); ++X) {
                // With 20×10 over 30×15, pixel (5,5) is blended and (25,5) is plain PicUp. With an
                // empty PicUp the frame has no pixels, and only its size is checked.
                const bool Both = X < C.PicW && Y < C.PicH;
                ASSERT_EQ(Frame.Pixel(X, Y), Both ? BlendColor(50) : UpColor) << X << "," << Y;
            }
        SendMessageW(Window(), WM_MOUSELEAVE, 0, 0);
        // Fades back to 100 so the next case starts afresh. The screen check is off because its
        // point lies 20 across and 15 down in the button, beyond the pictures of every case.
        RunFade(false);
    }
}

// A button whose ModalResult is 1 ends a modal form with 1, after OnClick.
TEST(ImageButtonModal, ClickEndsTheModalForm)
{
    TForm Form;
    Form.SetClientSize(200, 100);
    Form.SetPosition(TPosition::ScreenCenter);
    TImageButton Button(&Form);
    Button.SetPic(Solid(60, 30, NormalColor));
    Button.SetPos(20, 20);
    Button.ModalResult = mrOk;
    bool ModalInClick = false;
    // Records that the form is still modal inside the handler, although the button has already
    // given it the result.
    Button.OnClick = [&] { ModalInClick = Form.Modal(); };

    // The clicks arrive as posted mouse messages while ShowModal runs.
    TTimer Clicker(20);
    // Fires only once ShowModal's loop dispatches messages, and turns itself off so the click is
    // posted once.
    Clicker.OnTimer = [&] {
        Clicker.SetEnabled(false);
        // The move comes first, so the pointer is over the button before the press; posted
        // messages keep their order.
        PostMessageW(Form.Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(30, 30));
        PostMessageW(Form.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 30));
        PostMessageW(Form.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(30, 30));
    };
    Clicker.SetEnabled(true);
    EXPECT_EQ(Form.ShowModal(), mrOk);
    EXPECT_TRUE(ModalInClick);
    EXPECT_FALSE(IsWindowVisible(Form.Handle()));
}

TEST(ButtonPictures, ThreeDistinctFacesWithTheCaption)
{
    const TButtonPictures P = MakeButtonPictures("Decrypt");
    for (const TBitmap* B : {&P.Pic, &P.PicUp, &P.PicDown}) {
        EXPECT_EQ(B->Width(), 90);
        EXPECT_EQ(B->Height(), 30);
    }
    // Counts differing pixels over A's area, so B must be at least as large.
    auto Differs = [](const TBitmap& A, const TBitmap& B) {
        int Count = 0;
        for (int Y = 0; Y < A.Height(); ++Y)
            for (int X = 0; X < A.Width(); ++X) Count += A.Pixel(X, Y) != B.Pixel(X, Y);
        return Count;
    };
    // More than 1350 of the 2700 pixels must differ, so a changed caption or border alone would
    // not be enough.
    EXPECT_GT(Differs(P.Pic, P.PicUp), 90 * 30 / 2);
    EXPECT_GT(Differs(P.Pic, P.PicDown), 90 * 30 / 2);
    EXPECT_GT(Differs(P.PicUp, P.PicDown), 90 * 30 / 2);
    // The caption is there: the faces of two captions differ.
    EXPECT_GT(Differs(P.Pic, MakeButtonPictures("Help").Pic), 20);
}

}  // namespace
}  // namespace dk
