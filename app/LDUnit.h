// The main window: what is in the safe, and where the user names files to
// put in or take out. Every way of naming files fills WorkList and calls
// Convert, which runs a batch while the progress window shows it.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/batches.h"
#include "app/burn.h"
#include "app/decoder.h"
#include "app/handover.h"
#include "app/imagebutton.h"
#include "app/listsaver.h"
#include "app/settings.h"
#include "classlib/ComCtrls.h"
#include "classlib/Dialogs.h"
#include "classlib/Forms.h"
#include "classlib/Menus.h"
#include "classlib/StdCtrls.h"

namespace dk {

class Tmain : public TForm, public TSafeState {
public:
    Tmain();
    ~Tmain() override;

    TImage Image32{this, {0, 0, 450, 300}};
    // One row per SafeList entry, its texts read from the list as they show.
    TListView files{this, {112, 48, 326, 233}, TListRows::Owned};
    TOpenDialog OpenDialog1;
    TFolderDialog FolderDialog;
    TPopupMenu PopupMenu1;
    TImageButton helpbutton{this, {12, 167, 90, 30}, "Help"};
    // Alt and the underlined letter press them; F1 is Help.
    TImageButton addbutton{this, {12, 50, 90, 30}, "&Add"};
    TImageButton decryptbutton{this, {12, 89, 90, 30}, "&Decrypt"};
    TImageButton settbutton{this, {12, 128, 90, 30}, "&Options"};
    TImageButton addfolderbutton{this, {12, 206, 90, 30}, "Add &folder..."};
    TLabel Label1{this, {360, 14}, "Version 2.81"};

    TStringList SafeList;
    TStringList WorkList;
    // The progress window of every batch; made by the start sequence.
    std::unique_ptr<Tburner> burner;
    // The owner of every batch: requests, the worker, Cancel and closing.
    TBatches Batches{SafeList};
    // Writes files.dat as batches change the list.
    TListSaver ListSaver{[this] { WriteList(); }};
    // Past the login: Progress becomes the window of every batch, and the
    // paths of the command line run first. The id of the last request that
    // now waits (0 when none does).
    uint64_t OpenBatches(std::unique_ptr<Tburner> Progress, const std::vector<std::string>& CommandLine = {});

    // Handlers.
    void AddFiles();
    void AddFolders();
    void Convert();
    void Contents1Click();
    void FormHelp(unsigned Command, intptr_t Data, bool& CallHelp);
    void Image32MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image32MouseMove(TShiftState Shift, int X, int Y);
    void Image32MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    void WMDropFiles(HDROP Drop);
    void settingsClick();
    void onterminate(deco& Batch);
    void refreshview();
    void decryptbuttonClick();
    void filesDblClick();
    void filesReturn();

    // Whether a batch runs now, and whether requests wait for it.
    bool Busy() const { return Batches.Busy(); }
    size_t Waiting() const { return Batches.Waiting(); }

    // The one message at the end of a batch that went wrong. Tests catch it.
    std::function<void(const std::string& Text)> OnBatchReport;
    // A request's folders become their files (folders.h), once the user
    // agrees; a folder refused is reported, and the request dropped.
    bool TakeFolders(std::vector<std::string>& Paths);
    // The question before the files of folders go: true for OK. Tests
    // answer it; otherwise a message box asks.
    std::function<bool(const std::string& Question)> OnConfirm;
    // The settings window; the start-up code sets it.
    std::function<void()> OnSettings;

    // The start sequence, run when the window is created: settings and safe
    // list, the wizard or the login, the progress window, the command line's
    // batch. Started() tells whether it ended with the program going on
    // (not after Cancel or a start-up failure).
    void FormCreate();
    bool Started() const { return Batches.State() == TBatches::TState::Running; }
    // The paths of the command line, in full; FormCreate converts them.
    std::vector<std::string> CommandLinePaths;
    // The exit sequence: no batch starts any more, a running one is
    // cancelled and waited for, then the settings are saved. A failing save
    // is shown and keeps the window open, with everything in place.
    void FormClose(bool& CanClose);
    // WM_COPYDATA: a hand-over's paths become a batch. The result is 1 for a
    // hand-over taken (kept for after the login, processed, or dropped by
    // Cancel) and 0 for one refused while closing and for anything else.
    LRESULT WMCopyData(const COPYDATASTRUCT& Data);
    // The end of the Windows session (log-off, shut-down, an installer's
    // Restart Manager): never vetoed. While a batch runs the system is told
    // why the program holds it up.
    bool WMQueryEndSession();
    // The session ends, and the process with it once this returns: the
    // exit sequence without a message box, saving before and after the
    // file in hand. A save that fails says why in the block reason.
    void WMEndSession(bool Ending);
    // The reason shown on the shut-down screen while a batch runs.
    static constexpr char FinishingReason[] = "Dorva Kess is finishing a file and saving the safe.";
    // ... and when the safe could not be saved ("%s": why).
    static constexpr char NotSavedReason[] = "Dorva Kess could not save the safe: %s";
    // The reason given to the system now; "" when none is.
    const std::string& BlockReason() const { return FBlockReason; }
    // The message after a batch whose changes could not be written ("%s": why).
    static constexpr char ListNotSavedText[] =
        "The safe list could not be saved: %s\nDorva Kess tries again when the safe changes and when it closes.";

    // What the settings window asks.
    bool FilesInSafe() const override { return SafeList.Count() != 0; }
    bool BatchRunning() const override { return Busy(); }
    void ShowVersion(const std::string& Version) override { Label1.SetCaption(Version); }

    void WndProc(TMessage& Message) override;

private:
    std::string RowText(int Row, int Column) const;
    void TakeOut(int Row);
    void WriteList();
    // The record and the list; the reason when either could not be written.
    std::string SaveAll() noexcept;
    void SetBlockReason(const std::string& Reason);
    void ShowBatchReport(const std::string& Text);
    void BringForward();
    void PublishState();
    void ShowNextReport();

    // The entries the list view shows, as refreshview took them.
    std::vector<std::string> FRows;
    // End-of-batch messages waiting to be shown.
    std::deque<std::string> FReports;
    std::string FBlockReason;

    bool Dragging = false;
    POINT DragOrigin{};
};

// ---- The hand-over between a later start and the running instance -----------

// The data of the hand-over message for these full paths, in the system's
// code page where it carries them exactly.
THandOver MakeHandOver(const std::vector<std::string>& Paths);
// The paths of a received hand-over (see ReadHandOverText).
bool ReadHandOver(const COPYDATASTRUCT& Data, std::vector<std::string>& Paths);

// The caption of the main window, the mutex and the application's title.
inline constexpr char InstanceName[] = "Dorva Kess";
// The property that marks the main window among windows of that caption.
inline constexpr wchar_t MainWindowProperty[] = L"DorvaKess.MainWindow";
// Properties of the main window that tell tools watching the instance what
// it is doing: its state (TBatches::TState plus one) and the number of
// requests for batches taken and not ended.
inline constexpr wchar_t StateProperty[] = L"DorvaKess.State";
inline constexpr wchar_t RequestsProperty[] = L"DorvaKess.Requests";
// Posted to the main window to show the next end-of-batch message.
UINT ReportMessage();
// Asked of the running instance by a later start: bring yourself forward
// (or, while the wizard or the login is open, that dialog).
UINT BringForwardMessage();
// The running instance's main window, or null.
HWND FindMainWindow();

}  // namespace dk
