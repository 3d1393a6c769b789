// The main window: what is in the safe, and where the user names files to
// put in or take out. Every way of naming files fills WorkList and calls
// Convert, which runs a batch while the progress window shows it.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/burn.h"
#include "app/decoder.h"
#include "app/imagebutton.h"
#include "classlib/ComCtrls.h"
#include "classlib/Dialogs.h"
#include "classlib/Forms.h"
#include "classlib/Menus.h"
#include "classlib/StdCtrls.h"

namespace dk {

class Tmain : public TForm {
public:
    Tmain();
    ~Tmain() override;

    TImage Image32{this, {0, 0, 450, 300}};
    TListView files{this, {112, 48, 326, 233}};
    TOpenDialog OpenDialog1;
    TPopupMenu PopupMenu1;
    TImageButton helpbutton{this, {12, 167, 90, 30}, "Help"};
    TImageButton addbutton{this, {12, 50, 90, 30}, "Add"};
    TImageButton decryptbutton{this, {12, 89, 90, 30}, "Decrypt"};
    TImageButton settbutton{this, {12, 128, 90, 30}, "Options"};
    TLabel Label1{this, {360, 14}, "Version 2.81"};

    TStringList SafeList;
    TStringList WorkList;
    // The progress window of every batch; made by the start sequence.
    std::unique_ptr<Tburner> burner;

    // Handlers.
    void AddFiles();
    void Convert();
    void Contents1Click();
    void FormHelp(unsigned Command, intptr_t Data, bool& CallHelp);
    void Image32MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image32MouseMove(TShiftState Shift, int X, int Y);
    void Image32MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    void WMDropFiles(HDROP Drop);
    void addfile(const std::string& Path);
    void settingsClick();
    void onterminate(deco& Batch);
    void refreshview();
    void decryptbuttonClick();
    void filesDblClick();

    // Whether a batch runs now, and whether requests wait for it.
    bool Busy() const { return FWorker != nullptr; }
    size_t Waiting() const { return FRequests.size(); }
    // Converts WorkList and returns only when that request's batch has
    // ended (the hand-over's sender waits for its files).
    void ConvertAndWait();
    // Requests Cancel, waits for a running batch to end and drops the
    // requests that wait: the closing of the window goes on after it.
    void StopBatches();

    // The one message at the end of a batch that went wrong. Tests catch it.
    std::function<void(const std::string& Text)> OnBatchReport;
    // The settings window; the start-up code sets it.
    std::function<void()> OnSettings;

    // The start sequence, run when the window is created: settings and safe
    // list, the wizard or the login, the progress window, the command line's
    // batch. Started() tells whether it ended with the program going on
    // (not after Cancel or a start-up failure).
    void FormCreate();
    bool Started() const { return FStage == TStage::Running; }
    // The paths of the command line, in full; FormCreate converts them.
    std::vector<std::string> CommandLinePaths;
    // The exit sequence: waits for a running batch, then saves. A failing
    // save is shown and keeps the window open.
    void FormClose(bool& CanClose);
    // WM_COPYDATA: a hand-over's paths become a batch; the result is 1 for a
    // hand-over and 0 for anything else.
    LRESULT WMCopyData(const COPYDATASTRUCT& Data);

    void WndProc(TMessage& Message) override;

private:
    enum class TStage { Starting, Running, Ended };
    void StartNext();
    void ShowBatchReport(const std::string& Text);
    void BringForward();

    struct TRequest {
        std::vector<std::string> Paths;
        uint64_t Id;
    };
    std::deque<TRequest> FRequests;
    deco* FWorker = nullptr;
    uint64_t FLastRequest = 0;   // the id of the newest request
    uint64_t FLastFinished = 0;  // the id of the newest request whose batch has ended
    uint64_t FRunning = 0;       // the id of the request that runs
    bool Dragging = false;
    POINT DragOrigin{};
    TStage FStage = TStage::Starting;
    // Hand-overs that came while the wizard or the login was open.
    std::vector<std::vector<std::string>> FEarlyRequests;
};

// ---- The hand-over between a later start and the running instance -----------

// The mark of a hand-over in the system's code page: each full path followed
// by ",", the text ended by a NUL.
constexpr ULONG_PTR HandOverMark = 999;
// The mark of a hand-over in UTF-8: each full path followed by a NUL. Used
// when a path holds a comma or has no exact form in the code page.
constexpr ULONG_PTR HandOverUtf8Mark = 0x444B5538;

// The data of the hand-over message for these full paths: the comma text
// whenever it carries every path exactly, the UTF-8 list otherwise.
struct THandOver {
    ULONG_PTR Mark;
    std::string Bytes;  // cbData bytes, the ending NUL included
};
THandOver MakeHandOver(const std::vector<std::string>& Paths);
// The paths of a received hand-over. The text ends at its first NUL or after
// cbData bytes, whichever comes first. False for another mark (or a UTF-8
// list that is not valid UTF-8).
bool ReadHandOver(const COPYDATASTRUCT& Data, std::vector<std::string>& Paths);

// The caption of the main window, the mutex and the application's title.
inline constexpr char InstanceName[] = "Dorva Kess";
// The property that marks the main window among windows of that caption.
inline constexpr wchar_t MainWindowProperty[] = L"DorvaKess.MainWindow";
// Asked of the running instance by a later start: bring yourself forward
// (or, while the wizard or the login is open, that dialog).
UINT BringForwardMessage();
// The running instance's main window, or null.
HWND FindMainWindow();

// Opens the help file in the system's HTML Help viewer; raises "Unable to
// open help file %s" when the file is missing or the viewer cannot start.
void OpenHelp(const std::string& HelpFile);

// The face of the main window and the login: a dark band with the
// product's name over a light gradient.
TBitmap MainBackground(int Width, int Height);

// The help file: in the folder `root`.
std::string HelpFileName();

}  // namespace dk
