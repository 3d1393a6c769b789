// Top-level windows: modeless and modal forms.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "classlib/Controls.h"

namespace dk {

// Modal results; any other value may be used as well.
constexpr int mrNone = 0;
constexpr int mrOk = IDOK;
constexpr int mrCancel = IDCANCEL;
constexpr int mrAbort = IDABORT;
constexpr int mrRetry = IDRETRY;
constexpr int mrIgnore = IDIGNORE;
constexpr int mrYes = IDYES;
constexpr int mrNo = IDNO;

enum class TFormBorderStyle {
    Sizeable,     // normal resizable frame
    Single,       // fixed single border
    Dialog,       // fixed dialog frame
    SizeToolWin,  // resizable tool-window frame (small caption)
    None,
};

// Caption buttons.
enum TBorderIcon : unsigned { biSystemMenu = 1, biMinimize = 2, biMaximize = 4 };

enum class TPosition {
    Designed,         // where it was placed
    ScreenCenter,     // centre of the primary screen
    DesktopCenter,    // centre of the whole desktop
    MainFormCenter,   // centre of the application's main form
    OwnerFormCenter,  // centre of the owner
};

enum class TCloseAction { None, Hide };

using TCloseEvent = std::function<void(TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(bool& CanClose)>;
// Command is a HELP_* value (F1 gives HELP_CONTEXT), Data its data. Clearing
// CallHelp keeps the default help from running (there is none here).
using THelpEvent = std::function<void(unsigned Command, intptr_t Data, bool& CallHelp)>;

class TForm : public TWinControl {
public:
    // A form owned by Owner stays above it; one without owner has a taskbar button.
    explicit TForm(TForm* Owner = nullptr);
    ~TForm() override;

    TForm* Owner() const { return FOwner; }

    void SetBorderStyle(TFormBorderStyle Style);
    void SetBorderIcons(unsigned Icons);
    void SetPosition(TPosition Position) { FPosition = Position; }
    // Files dropped from the shell then arrive as WM_DROPFILES (handle it
    // in WndProc: DroppedFiles gives the names; DragFinish releases the drop).
    void SetAcceptFiles(bool Value);
    // A form's place is in pixels of the screen and its size (the frame
    // included) in design pixels: PixelRect is where it is. SetClientSize
    // gives the client area's size in design pixels.
    void SetClientSize(int Width, int Height);
    int ClientWidth() const;
    int ClientHeight() const;

    // Shows the form (and raises OnShow when it was hidden) and brings it forward.
    void Show();
    void Hide();
    void SetVisible(bool Value) override { Value ? Show() : Hide(); }
    // Asks to close: OnCloseQuery may refuse, OnClose chooses the action.
    // A modal form ends its modal loop with mrCancel; the main form ends the
    // application.
    void Close();
    // Shows the form modally: the application's other windows take no input
    // until ModalResult becomes non-zero. Returns that result.
    int ShowModal();
    bool Modal() const { return FModal; }
    // The two halves of ShowModal for a form whose modal showing outlives
    // any one loop (the progress window of a queue of batches): BeginModal
    // shows it and keeps the application's other windows from input until
    // EndModal gives it back and hides the form. Closing such a form only
    // asks OnCloseQuery; its owner decides when it ends.
    void BeginModal();
    void EndModal();

    int ModalResult() const { return FModalResult; }
    void SetModalResult(int Result);

    // Raises OnCreate. Application().CreateForm calls it once the form is built.
    void DoCreate();
    // Raises OnHelp, as F1 does.
    void DoHelp(unsigned Command, intptr_t Data);

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;
    THelpEvent OnHelp;

    // The control that has the keyboard focus when the form first opens;
    // without one, the first control in Tab order. Whenever the form is
    // active again (after a dialog, a message box or another program) the
    // focus goes back to the control that had it last, as in a dialog box.
    TWinControl* ActiveControl = nullptr;
    // Gives Control the focus now and selects its text (a field whose
    // entry was refused, to be typed over).
    void FocusAndSelect(TWinControl& Control);

    // The keys of a dialog for windowless buttons: Enter presses
    // DefaultControl and Esc CancelControl, wherever the focus is (unless
    // the control that has it takes the key itself); Alt and a letter
    // presses the control whose caption marks that letter (&).
    TGraphicControl* DefaultControl = nullptr;
    TGraphicControl* CancelControl = nullptr;
    // Alt and Key: true when a control of the form took it.
    bool PressAccelerator(wchar_t Key);

    // The tooltip window of the form's hints, made on first use.
    HWND ToolTip();

    void WndProc(TMessage& Message) override;
    RECT PixelRect() const override;

    // The window moves to a display of another DPI (WM_DPICHANGED): it
    // takes the Suggested place and lays itself out again.
    void ChangeDpi(int Dpi, const RECT& Suggested);
    // The system's colours or the contrast theme changed: everything is
    // drawn again in them.
    void ChangeColors();

private:
    void ApplyStyle();
    void SetIcons();
    // The frame's size at Dpi; the window's size in pixels at Dpi.
    SIZE Frame(int Dpi) const;
    SIZE PixelSize(int Dpi) const;
    void PlaceOnShow();
    bool CloseQuery();
    // The child that the focus goes back to: the last one that had it,
    // else ActiveControl, else the first in Tab order; null when none can
    // take it.
    HWND FocusTarget() const;
    bool Focusable(HWND Child) const;

    TForm* FOwner;
    TFormBorderStyle FBorderStyle = TFormBorderStyle::Sizeable;
    unsigned FBorderIcons = biSystemMenu | biMinimize | biMaximize;
    TPosition FPosition = TPosition::Designed;
    int FClientWidth = -1, FClientHeight = -1;
    int FModalResult = mrNone;
    bool FModal = false;
    bool FModalLoop = false;      // ShowModal's loop runs
    std::vector<HWND> FDisabled;  // what the modal showing took input from
    TWindowHandle FToolTip;
    HWND FLastFocus = nullptr;  // kept while the form is not active
    bool FChangingDpi = false;  // taking the place that a new DPI suggests
};

// The full paths of the files in a drop (WM_DROPFILES, or the CF_HDROP of a
// data object), as UTF-8 and of any length. The drop stays the caller's.
// Raises EConvertError for a name that is not valid UTF-16.
std::vector<std::string> DroppedFiles(HDROP Drop);

}  // namespace dk
