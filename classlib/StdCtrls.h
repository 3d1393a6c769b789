// The standard controls: labels, buttons, edit fields, memos, check boxes,
// group boxes, bevels, pictures and progress bars.
#pragma once

#include <functional>

#include "classlib/Controls.h"

namespace dk {

// A STATIC text. It sizes itself to its text unless AutoSize is cleared.
// A transparent label shows its parent's background and graphic controls
// (a picture, for instance) behind its text.
class TLabel : public TWinControl {
public:
    TLabel(TWinControl* Parent, TBounds Bounds, std::string_view Caption = {});
    void SetTransparent(bool Value);
    void SetAutoSize(bool Value);

    TNotifyEvent OnClick;

protected:
    bool Notify(TMessage& Message) override;
    void TextChanged() override;
    // As a painted caption: a disabled group does not grey it (a warning in
    // red stays red); only disabling the label itself does.
    bool FollowsParentEnabled() const override { return false; }

private:
    bool FTransparent = false;
    bool FAutoSize = true;
};

class TButton : public TWinControl {
public:
    TButton(TWinControl* Parent, TBounds Bounds, std::string_view Caption = {});
    TNotifyEvent OnClick;

protected:
    bool Notify(TMessage& Message) override;
};

class TEdit : public TWinControl {
public:
    TEdit(TWinControl* Parent, TBounds Bounds, std::string_view Text = {});
    std::string Text() const { return Caption(); }
    void SetText(std::string_view Text) { SetCaption(Text); }
    // 0 shows the text; another (ASCII) character hides each typed one behind it.
    void SetPasswordChar(char Char);
    char PasswordChar() const { return FPasswordChar; }
    // A thin line instead of the sunken frame.
    void SetFlat(bool Value);

    TNotifyEvent OnChange;

protected:
    bool Notify(TMessage& Message) override;

private:
    char FPasswordChar = 0;
};

// A read-only multi-line text in the window colour.
class TMemo : public TWinControl {
public:
    explicit TMemo(TWinControl* Parent, TBounds Bounds = {});
    // Lines are joined with CR LF.
    void SetLines(std::initializer_list<std::string_view> Lines);
    void SetBorder(bool Value);
};

class TCheckBox : public TWinControl {
public:
    TCheckBox(TWinControl* Parent, TBounds Bounds, std::string_view Caption = {});
    bool Checked() const;
    void SetChecked(bool Value);
    TNotifyEvent OnClick;

protected:
    bool Notify(TMessage& Message) override;
};

// A framed group with a caption; controls can be placed in it. Disabling it
// disables them too.
class TGroupBox : public TWinControl {
public:
    TGroupBox(TWinControl* Parent, TBounds Bounds, std::string_view Caption = {});

protected:
    void PaintSelf(TCanvas& Canvas) override;
    void TextChanged() override { Invalidate(); }
};

// An etched horizontal line along its top.
class TBevel : public TWinControl {
public:
    explicit TBevel(TWinControl* Parent, TBounds Bounds = {});

protected:
    void PaintSelf(TCanvas& Canvas) override;
};

// A picture drawn for the DPI it is shown at, made when first shown and
// again when the DPI or the system's colours change.
using TPictureSource = std::function<TBitmap(int Dpi)>;
// An icon of Size × Size pixels, which the caller keeps.
using TIconSource = std::function<HICON(int Size)>;

// A picture (a bitmap, or an icon) drawn at the top-left corner.
class TImage : public TGraphicControl {
public:
    explicit TImage(TWinControl* Parent, TBounds Bounds = {});
    ~TImage() override;
    void SetPicture(TPictureSource Source);
    // Shows the icon of the control's size in pixels.
    void SetIcon(TIconSource Source);
    // The picture as shown now (made for the control's DPI).
    const TBitmap& Picture();

    void ScaleChanged() override;
    void ColorsChanged() override;

protected:
    void Paint(TCanvas& Canvas) override;

private:
    TPictureSource FSource;
    TBitmap FPicture;  // FSource's, for FPicture.Dpi(); empty until drawn
    bool FMade = false;
    TIconSource FIcon;
};

// A progress bar over the range 0..100.
class TProgressBar : public TWinControl {
public:
    explicit TProgressBar(TWinControl* Parent, TBounds Bounds = {});
    int Position() const;
    void SetPosition(int Value);
};

}  // namespace dk
