#include "app/LDUnit.h"

#include <shellapi.h>

#include <algorithm>

#include "app/background.h"
#include "app/config.h"
#include "app/folders.h"
#include "app/help.h"
#include "app/names.h"
#include "app/pass.h"
#include "app/password.h"
#include "app/startup.h"
#include "base/wipe.h"
#include "classlib/Application.h"
#include "classlib/Encoding.h"
#include "classlib/Exceptions.h"
#include "classlib/Files.h"

namespace dk {

Tmain::Tmain()
{
    SetCaption("Dorva Kess");
    SetBorderStyle(TFormBorderStyle::Single);
    SetBorderIcons(biSystemMenu | biMinimize);
    SetClientSize(450, 300);
    SetPosition(TPosition::ScreenCenter);
    SetAcceptFiles(true);

    Image32.SetPicture([](int Dpi) { return MainBackground(450, 300, Dpi); });
    struct {
        TImageButton& Button;
        const char* Hint;
    } Buttons[] = {{addbutton, "Add files to Safe"},
                   {decryptbutton, "Decrypt files from Safe"},
                   {settbutton, "Options"},
                   {helpbutton, "Help Contents"},
                   {addfolderbutton, "Add folders to Safe"}};
    for (auto& B : Buttons) {
        B.Button.SetHint(B.Hint);
        B.Button.SetShowHint(true);
    }
    Label1.SetTransparent(true);
    Label1.SetFontColor(clSilver);
    files.SetMultiSelect(true);
    files.SetRowSelect(true);
    files.SetBorder(false);
    files.SetTiledBevel(true);
    files.SetColor(clInfoBk);
    files.AddColumn("File", 100);
    files.AddColumn("Path", 200);
    files.PopupMenu = &PopupMenu1;
    files.OnRowText = [this](int Row, int Column) { return RowText(Row, Column); };
    // The keys go to the list: arrows choose a row, Enter takes it out.
    ActiveControl = &files;
    OpenDialog1.Filter = "All Files|*.*";
    OpenDialog1.Options = OFN_ALLOWMULTISELECT | OFN_FORCESHOWHIDDEN | OFN_HIDEREADONLY | OFN_ENABLESIZING;
    FolderDialog.Title = "Add folders to Safe";

    // Events.
    Image32.OnMouseDown = [this](TMouseButton B, TShiftState S, int X, int Y) { Image32MouseDown(B, S, X, Y); };
    Image32.OnMouseMove = [this](TShiftState S, int X, int Y) { Image32MouseMove(S, X, Y); };
    Image32.OnMouseUp = [this](TMouseButton B, TShiftState S, int X, int Y) { Image32MouseUp(B, S, X, Y); };
    addbutton.OnClick = [this] { AddFiles(); };
    addfolderbutton.OnClick = [this] { AddFolders(); };
    decryptbutton.OnClick = [this] { decryptbuttonClick(); };
    settbutton.OnClick = [this] { settingsClick(); };
    helpbutton.OnClick = [this] { Contents1Click(); };
    files.OnDblClick = [this] { filesDblClick(); };
    files.OnReturn = [this] { filesReturn(); };
    PopupMenu1.Add("Add file to Safe", [this] { AddFiles(); });                   // AddFile2
    PopupMenu1.Add("Decrypt files from Safe", [this] { decryptbuttonClick(); });  // Conver1
    PopupMenu1.Add("Add folder to Safe...", [this] { AddFolders(); });
    OnHelp = [this](unsigned Command, intptr_t Data, bool& CallHelp) { FormHelp(Command, Data, CallHelp); };
    OnCreate = [this] { FormCreate(); };
    OnCloseQuery = [this](bool& CanClose) { FormClose(CanClose); };
    Batches.OnTerminate = [this](deco& Batch) { onterminate(Batch); };
    Batches.OnReport = [this](const std::string& Text) { ShowBatchReport(Text); };
    Batches.OnChange = [this] { PublishState(); };
    Batches.OnListChange = [this] { ListSaver.Changed(); };
    Batches.OnTake = [this](std::vector<std::string>& Paths) { return TakeFolders(Paths); };

    SetPropW(Handle(), MainWindowProperty, Handle());
    PublishState();
}

Tmain::~Tmain()
{
    Batches.StopAll();
    for (const wchar_t* Name : {MainWindowProperty, StateProperty, RequestsProperty}) RemovePropW(Handle(), Name);
    SecureWipe(LoginPassword);
}

void Tmain::WndProc(TMessage& Message)
{
    if (Message.Msg == WM_DROPFILES) {
        const HDROP Drop = reinterpret_cast<HDROP>(Message.WParam);
        GuardEvent([&] { WMDropFiles(Drop); });
        DragFinish(Drop);
        return;
    }
    if (Message.Msg == WM_COPYDATA) {
        Message.Result = 0;
        const auto* Data = reinterpret_cast<const COPYDATASTRUCT*>(Message.LParam);
        if (Data) GuardEvent([&] { Message.Result = WMCopyData(*Data); });
        return;
    }
    if (Message.Msg == WM_QUERYENDSESSION) {
        Message.Result = TRUE;
        GuardEvent([&] { Message.Result = WMQueryEndSession(); });
        return;
    }
    if (Message.Msg == WM_ENDSESSION) {
        GuardEvent([&] { WMEndSession(Message.WParam != 0); });
        Message.Result = 0;
        return;
    }
    if (Message.Msg == BringForwardMessage()) {
        GuardEvent([&] { BringForward(); });
        return;
    }
    if (Message.Msg == ReportMessage()) {
        GuardEvent([&] { ShowNextReport(); });
        return;
    }
    TForm::WndProc(Message);
}

// ---- Start and exit ------------------------------------------------------------------

void Tmain::FormCreate()
{
    SafeList.Clear();
    WorkList.Clear();
    SecureWipe(LoginPassword);
    SetAcceptFiles(true);
    try {
        TConfig Loaded;
        LoadSettings(Loaded, SafeList);
        config = std::move(Loaded);
    } catch (...) {
        // A start-up failure: shown, and the program ends without writing.
        Batches.Abandon();
        throw;
    }
    refreshview();

    // Hand-overs that come while the wizard or the login is open are kept
    // by Batches and answered at once.
    if (!config.password.IsSet()) {
        auto Wizard = Application().CreateForm<Tsetup>(this);
        Wizard->ShowModal();
        if (!Wizard->Finished()) return Batches.Abandon();
    }
    if (config.password.IsSet()) {
        auto Login = Application().CreateForm<Tpassform>(this);
        if (Login->ShowModal() != mrOk) return Batches.Abandon();
    }
    // The password is kept from now on: a session that ends, a kill or a
    // power cut must not leave files in the safe under a password that the
    // next start does not know. A failure is shown; closing tries again.
    try {
        SaveRecord(config);
    } catch (...) {
        Application().HandleException(std::current_exception());
    }

    WorkList.Clear();
    for (const auto& Path : CommandLinePaths) WorkList.Add(Path);
    // The command line's paths, then what later starts handed over while
    // the wizard or the login was open: each a batch of its own, in order,
    // before the main window is shown.
    const uint64_t Last = OpenBatches(std::make_unique<Tburner>(this), {WorkList.begin(), WorkList.end()});
    if (Last != 0) Batches.WaitFor(Last);
}

uint64_t Tmain::OpenBatches(std::unique_ptr<Tburner> Progress, const std::vector<std::string>& CommandLine)
{
    burner = std::move(Progress);
    return Batches.Open(*burner, CommandLine);
}

void Tmain::FormClose(bool& CanClose)
{
    switch (Batches.State()) {
    case TBatches::TState::Closing:
        CanClose = false;  // the exit sequence runs already, further down
        return;
    case TBatches::TState::Running:
        break;
    default:
        return;
    }
    Batches.BeginClosing();
    Batches.WaitForWorker();
    try {
        SaveSettings(config, SafeList);
    } catch (...) {
        Batches.EndClosing(false);
        CanClose = false;
        Application().HandleException(std::current_exception());
        return;
    }
    Batches.EndClosing(true);
    SecureWipe(LoginPassword);
}

bool Tmain::WMQueryEndSession()
{
    if (Busy()) SetBlockReason(FinishingReason);
    return true;
}

void Tmain::WMEndSession(bool Ending)
{
    if (!Ending) return SetBlockReason("");  // the session goes on
    // Before the login there is nothing to keep; once closed, all is kept.
    const TBatches::TState State = Batches.State();
    if (State != TBatches::TState::Running && State != TBatches::TState::Closing) return;
    // Windows may end the process at any step from here on, so every step
    // leaves the safe as it stands saved: hand-overs are refused and the
    // list is written before the file in hand is waited for, each change
    // of that file is written as it comes, and all is written again last.
    Batches.BeginClosing();
    ListSaver.WriteEveryChange();
    SaveAll();  // should it fail, the save after the wait says why
    Batches.WaitForWorker();
    const std::string Failure = SaveAll();
    if (!Failure.empty()) {
        // Running again, with everything in place, should the session go
        // on after all: closing can be tried again.
        Batches.EndClosing(false);
        return SetBlockReason(FormatText(NotSavedReason, {Failure}));
    }
    SetBlockReason("");
    // Saved: the program ends (the Restart Manager of an installer waits
    // for that), and the exit sequence finds nothing more to do.
    Batches.EndClosing(true);
    SecureWipe(LoginPassword);
    PostMessageW(Handle(), WM_CLOSE, 0, 0);
}

void Tmain::SetBlockReason(const std::string& Reason)
{
    FBlockReason = Reason;
    if (Reason.empty()) ShutdownBlockReasonDestroy(Handle());
    else ShutdownBlockReasonCreate(Handle(), WideText(Reason).c_str());
}

std::string Tmain::SaveAll() noexcept
{
    try {
        SaveSettings(config, SafeList);
        return {};
    } catch (const std::exception& Error) {
        return Error.what();
    } catch (...) {
        return "unknown error";
    }
}

void Tmain::WriteList() { SaveSafeList(config, SafeList); }

LRESULT Tmain::WMCopyData(const COPYDATASTRUCT& Data)
{
    std::vector<std::string> Paths;
    if (!ReadHandOver(Data, Paths)) return 0;
    switch (Batches.State()) {
    case TBatches::TState::BeforeLogin:
        // The wizard or the login is open: nothing may start now, and the
        // handler cannot wait inside the dialog. The paths are kept and the
        // sender answered at once.
        Batches.Request(std::move(Paths));
        return 1;
    case TBatches::TState::Running: {
        WorkList.Clear();
        for (const auto& Path : Paths) WorkList.Add(Path);
        const TBatches::TOutcome Outcome = Batches.WaitFor(Batches.Request({WorkList.begin(), WorkList.end()}));
        return Outcome == TBatches::TOutcome::Ended || Outcome == TBatches::TOutcome::Dropped ? 1 : 0;
    }
    default:
        // Closing or ended: the files were not taken, and the sender says so.
        return 0;
    }
}

void Tmain::BringForward()
{
    // While the start sequence runs the main window stays hidden: its open
    // dialog (the wizard, the login or the progress window) comes forward.
    const bool Shown = IsWindowVisible(Handle());
    if (Shown) ShowWindow(Handle(), IsIconic(Handle()) ? SW_RESTORE : SW_SHOWNORMAL);
    const HWND Popup = GetLastActivePopup(Handle());
    if (Popup && Popup != Handle() && IsWindowVisible(Popup)) SetForegroundWindow(Popup);
    else if (Shown) SetForegroundWindow(Handle());
}

// ---- The hand-over ---------------------------------------------------------------

UINT ReportMessage()
{
    static const UINT Message = RegisterWindowMessageW(L"DorvaKess.Report");
    return Message;
}

UINT BringForwardMessage()
{
    static const UINT Message = RegisterWindowMessageW(L"DorvaKess.BringForward");
    return Message;
}

namespace {

struct TMainSearch {
    std::wstring Caption = WideText(InstanceName);
    HWND Found = nullptr;
};

BOOL CALLBACK MatchMainWindow(HWND Window, LPARAM Param)
{
    auto& Search = *reinterpret_cast<TMainSearch*>(Param);
    wchar_t Caption[64] = {};
    GetWindowTextW(Window, Caption, 64);
    if (Search.Caption != Caption || !GetPropW(Window, MainWindowProperty)) return TRUE;
    Search.Found = Window;
    return FALSE;
}

}  // namespace

HWND FindMainWindow()
{
    // Other windows of the running instance carry its caption too (its error
    // boxes, for one): the main window is the one with the mark.
    TMainSearch Search;
    EnumWindows(MatchMainWindow, reinterpret_cast<LPARAM>(&Search));
    return Search.Found;
}

THandOver MakeHandOver(const std::vector<std::string>& Paths) { return MakeHandOverText(Paths, AnsiExact); }

bool ReadHandOver(const COPYDATASTRUCT& Data, std::vector<std::string>& Paths)
{
    std::string_view Bytes;
    if (Data.lpData && Data.cbData) Bytes = std::string_view(static_cast<const char*>(Data.lpData), Data.cbData);
    return ReadHandOverText(Data.dwData, Bytes, AnsiToUtf8, Paths);
}

// ---- The list ----------------------------------------------------------------------

// A row of an entry P: P's file name in the column "File", its folder (up to
// and including the last "\" or ":") in the column "Path".
std::string Tmain::RowText(int Row, int Column) const
{
    if (Row < 0 || size_t(Row) >= FRows.size()) return {};
    const std::string& Path = FRows[size_t(Row)];
    return Column == 0 ? ExtractFileName(Path) : ExtractFilePath(Path);
}

// The rows are the entries as they were here, until the next refresh, as
// the user sees them and chooses among them while a batch changes the list.
// They are read as they show: the view is as quick with a hundred thousand
// entries as with ten, where adding rows one by one took seconds.
void Tmain::refreshview()
{
    FRows.assign(SafeList.begin(), SafeList.end());
    files.SetRowCount(int(FRows.size()));
}

// ---- Naming files ------------------------------------------------------------------

void Tmain::AddFiles()
{
    if (!OpenDialog1.Execute(Handle())) return;
    WorkList.Clear();
    for (const auto& Path : OpenDialog1.Files()) WorkList.Add(Path);
    Convert();
}

void Tmain::AddFolders()
{
    if (!FolderDialog.Execute(Handle())) return;
    WorkList.Clear();
    for (const auto& Path : FolderDialog.Folders()) WorkList.Add(Path);
    Convert();
}

bool Tmain::TakeFolders(std::vector<std::string>& Paths)
{
    if (std::none_of(Paths.begin(), Paths.end(), [](const std::string& P) { return DirectoryExists(P); })) return true;
    TFolderRequest Request;
    try {
        Request = ExpandFolders(Paths, ProtectedPlaces());
    } catch (const Exception& Refused) {
        ShowBatchReport(Refused.Message());
        return false;
    }
    if (!Request.HasFolders()) {
        Paths = std::move(Request.Paths);
        return true;
    }
    const std::string Question = ConfirmText(Request);
    bool Agreed;
    if (OnConfirm) {
        Agreed = OnConfirm(Question);
    } else {
        // Owned by the window in front of the user (the progress window
        // while a batch runs), never by one that a modal window disabled.
        HWND Owner = IsWindowVisible(Handle()) ? GetLastActivePopup(Handle()) : nullptr;
        if (Owner && !IsWindowEnabled(Owner)) Owner = nullptr;
        Agreed = MessageBoxW(Owner, WideText(Question).c_str(), WideText(InstanceName).c_str(),
                             MB_OKCANCEL | MB_ICONQUESTION | MB_SETFOREGROUND) == IDOK;
    }
    if (Agreed) Paths = std::move(Request.Paths);
    return Agreed;
}

void Tmain::WMDropFiles(HDROP Drop)
{
    const std::vector<std::string> Paths = DroppedFiles(Drop);
    WorkList.Clear();
    for (const auto& Path : Paths) WorkList.Add(Path);
    Convert();
}

void Tmain::decryptbuttonClick()
{
    WorkList.Clear();
    for (int Row : files.SelectedIndexes()) WorkList.Add(files.SubItem(Row) + files.ItemCaption(Row) + ".Dorvakess");
    Convert();
}

void Tmain::filesDblClick()
{
    const std::vector<int> Rows = files.SelectedIndexes();
    TakeOut(Rows.empty() ? -1 : Rows.front());
}

// Enter: the row that the keyboard stands on, and only that one, as a
// double-click takes one row. A focus rectangle on a row that is not
// selected takes nothing out.
void Tmain::filesReturn() { TakeOut(files.FocusedSelected()); }

void Tmain::TakeOut(int Row)
{
    WorkList.Clear();
    if (Row < 0) return;
    WorkList.Add(files.SubItem(Row) + files.ItemCaption(Row) + ".Dorvakess");
    Convert();
}

void Tmain::settingsClick()
{
    if (OnSettings) OnSettings();
}

// ---- Help --------------------------------------------------------------------------

void Tmain::Contents1Click() { OpenHelp(HelpFileName()); }

void Tmain::FormHelp(unsigned Command, intptr_t, bool& CallHelp)
{
    CallHelp = false;
    if (Command != HELP_SETPOPUP_POS) OpenHelp(HelpFileName());
}

// ---- Moving the window by its picture --------------------------------------------

void Tmain::Image32MouseDown(TMouseButton Button, TShiftState, int X, int Y)
{
    if (Button != TMouseButton::Left) return;
    Dragging = true;
    DragOrigin = POINT{X, Y};
}

void Tmain::Image32MouseMove(TShiftState, int X, int Y)
{
    if (!Dragging) return;
    RECT R;
    GetWindowRect(Handle(), &R);
    SetWindowPos(Handle(), nullptr, R.left + X - DragOrigin.x, R.top + Y - DragOrigin.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Tmain::Image32MouseUp(TMouseButton, TShiftState, int, int) { Dragging = false; }

// ---- Batches -----------------------------------------------------------------------
//
// Every way of naming files ends here. Each request becomes a batch of its
// own, in the order the requests came; Batches runs them one after the
// other, whatever loop each of their callers waits in.

void Tmain::Convert()
{
    if (WorkList.Count() == 0) return;
    // Returns when the progress window closes for this request: at the end
    // of its batch, or at once after Cancel. Before the login the request
    // is kept for after it; while closing it is refused.
    const uint64_t Id = Batches.Request({WorkList.begin(), WorkList.end()});
    if (Batches.State() != TBatches::TState::BeforeLogin) Batches.WaitFor(Id);
}

void Tmain::onterminate(deco& Batch)
{
    refreshview();
    // What the batch changed is on disk before anything else happens.
    try {
        ListSaver.Flush();
    } catch (const std::exception& Error) {
        ShowBatchReport(FormatText(ListNotSavedText, {Error.what()}));
    }
    Batches.Finished(Batch);
}

void Tmain::PublishState()
{
    SetPropW(Handle(), StateProperty, reinterpret_cast<HANDLE>(intptr_t(Batches.State()) + 1));
    SetPropW(Handle(), RequestsProperty, reinterpret_cast<HANDLE>(intptr_t(Batches.Requests())));
}

void Tmain::ShowBatchReport(const std::string& Text)
{
    if (OnBatchReport) return OnBatchReport(Text);
    // Shown from a message of its own, once the loop that waits for the
    // batch (a later start's hand-over) has answered.
    FReports.push_back(Text);
    PostMessageW(Handle(), ReportMessage(), 0, 0);
}

void Tmain::ShowNextReport()
{
    if (FReports.empty()) return;
    const std::string Text = std::move(FReports.front());
    FReports.pop_front();
    MessageBoxW(Handle(), WideText(Text).c_str(), L"Dorva Kess", MB_OK | MB_ICONWARNING);
}

}  // namespace dk
