#include "app/LDUnit.h"

#include <shellapi.h>

#include "app/config.h"
#include "app/names.h"
#include "app/pass.h"
#include "app/startup.h"
#include "classlib/Application.h"
#include "classlib/Encoding.h"
#include "classlib/Exceptions.h"
#include "classlib/Files.h"
#include "crypto/wipe.h"

namespace dk {

namespace {

constexpr char HelpName[] = "dkess.chm";

}  // namespace

TBitmap MainBackground(int Width, int Height)
{
    TBitmap Picture(Width, Height);
    TCanvas& Canvas = Picture.Canvas();
    Canvas.GradientFill(RECT{0, 0, Width, Height}, RGB(246, 248, 251), RGB(219, 226, 235));
    Canvas.GradientFill(RECT{0, 0, Width, 38}, RGB(38, 56, 82), RGB(50, 72, 104));
    Canvas.FillRect(RECT{0, 38, Width, 40}, RGB(86, 138, 198));
    Canvas.Font = TFont{"Tahoma", 19, true, RGB(240, 244, 250)};
    Canvas.TextOut(14, 8, "Dorva Kess");
    return Picture;
}

std::string HelpFileName() { return config.root + HelpName; }

void OpenHelp(const std::string& HelpFile)
{
    const auto Fail = [&] { throw Exception(FormatText("Unable to open help file %s", {HelpFile})); };
    if (!FileExists(HelpFile)) Fail();
    // The viewer takes its file as its command line: the short form needs
    // no quotes; where there is none (short names switched off) or it still
    // holds a space, the long path goes in double quotes.
    std::string Argument = ShortPathName(HelpFile);
    if (Argument.empty() || Argument.find(' ') != std::string::npos) Argument = "\"" + HelpFile + "\"";
    const auto Result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", L"hh.exe", WideText(Argument).c_str(), nullptr, SW_SHOW));
    if (Result <= 32) Fail();
}

Tmain::Tmain()
{
    SetCaption("Dorva Kess");
    SetBorderStyle(TFormBorderStyle::Single);
    SetBorderIcons(biSystemMenu | biMinimize);
    SetClientSize(450, 300);
    SetPosition(TPosition::ScreenCenter);
    SetAcceptFiles(true);

    Image32.SetPicture(MainBackground(450, 300));
    struct {
        TImageButton& Button;
        const char* Hint;
    } Buttons[] = {{addbutton, "Add files to Safe"},
                   {decryptbutton, "Decrypt files from Safe"},
                   {settbutton, "Options"},
                   {helpbutton, "Help Contents"}};
    for (auto& B : Buttons) {
        B.Button.SetHint(B.Hint);
        B.Button.SetShowHint(true);
    }
    Label1.SetTransparent(true);
    Label1.SetFontColor(clSilver);
    files.SetMultiSelect(true);
    files.SetRowSelect(true);
    files.SetBorder(false);
    files.SetColor(clInfoBk);
    files.AddColumn("File", 100);
    files.AddColumn("Path", 200);
    files.PopupMenu = &PopupMenu1;
    OpenDialog1.Filter = "All Files|*.*";
    OpenDialog1.Options = OFN_ALLOWMULTISELECT | OFN_FORCESHOWHIDDEN | OFN_HIDEREADONLY | OFN_ENABLESIZING;

    // Events.
    Image32.OnMouseDown = [this](TMouseButton B, TShiftState S, int X, int Y) { Image32MouseDown(B, S, X, Y); };
    Image32.OnMouseMove = [this](TShiftState S, int X, int Y) { Image32MouseMove(S, X, Y); };
    Image32.OnMouseUp = [this](TMouseButton B, TShiftState S, int X, int Y) { Image32MouseUp(B, S, X, Y); };
    addbutton.OnClick = [this] { AddFiles(); };
    decryptbutton.OnClick = [this] { decryptbuttonClick(); };
    settbutton.OnClick = [this] { settingsClick(); };
    helpbutton.OnClick = [this] { Contents1Click(); };
    files.OnDblClick = [this] { filesDblClick(); };
    PopupMenu1.Add("Add file to Safe", [this] { AddFiles(); });                   // AddFile2
    PopupMenu1.Add("Decrypt files from Safe", [this] { decryptbuttonClick(); });  // Conver1
    OnHelp = [this](unsigned Command, intptr_t Data, bool& CallHelp) { FormHelp(Command, Data, CallHelp); };
    OnCreate = [this] { FormCreate(); };
    OnCloseQuery = [this](bool& CanClose) { FormClose(CanClose); };

    SetPropW(Handle(), MainWindowProperty, Handle());
}

Tmain::~Tmain()
{
    StopBatches();
    RemovePropW(Handle(), MainWindowProperty);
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
    if (Message.Msg == BringForwardMessage()) {
        GuardEvent([&] { BringForward(); });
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
        FStage = TStage::Ended;
        throw;
    }
    refreshview();

    if (config.hash.empty()) {
        auto Wizard = Application().CreateForm<Tsetup>(this);
        Wizard->ShowModal();
        if (!Wizard->Finished()) {
            FStage = TStage::Ended;
            return;
        }
    }
    if (!config.hash.empty()) {
        auto Login = Application().CreateForm<Tpassform>(this);
        if (Login->ShowModal() != mrOk) {
            FStage = TStage::Ended;
            return;
        }
    }

    burner = std::make_unique<Tburner>(this);
    FStage = TStage::Running;
    WorkList.Clear();
    // The command line's paths, then what later starts handed over while
    // the wizard or the login was open: each a batch of its own, in order.
    for (const auto& Path : CommandLinePaths) WorkList.Add(Path);
    if (WorkList.Count() != 0) FRequests.push_back(TRequest{{WorkList.begin(), WorkList.end()}, ++FLastRequest});
    for (auto& Paths : FEarlyRequests) FRequests.push_back(TRequest{std::move(Paths), ++FLastRequest});
    FEarlyRequests.clear();
    if (!FRequests.empty()) {
        StartNext();
        burner->ShowModal();
    }
}

void Tmain::FormClose(bool& CanClose)
{
    StopBatches();
    try {
        SaveSettings(config, SafeList);
    } catch (...) {
        CanClose = false;
        Application().HandleException(std::current_exception());
        return;
    }
    SecureWipe(LoginPassword);
}

LRESULT Tmain::WMCopyData(const COPYDATASTRUCT& Data)
{
    std::vector<std::string> Paths;
    if (!ReadHandOver(Data, Paths)) return 0;
    if (FStage == TStage::Ended) return 0;
    if (FStage == TStage::Starting) {
        // The wizard or the login is open: nothing may start now, and the
        // handler cannot wait inside the dialog. The paths are kept and the
        // sender answered at once.
        if (!Paths.empty()) FEarlyRequests.push_back(std::move(Paths));
        return 1;
    }
    WorkList.Clear();
    for (const auto& Path : Paths) WorkList.Add(Path);
    ConvertAndWait();
    return 1;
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

THandOver MakeHandOver(const std::vector<std::string>& Paths)
{
    THandOver Result{HandOverMark, {}};
    for (const auto& Path : Paths) {
        std::string Ansi;
        if (Path.find(',') != std::string::npos || !AnsiExact(Path, Ansi)) {
            Result = THandOver{HandOverUtf8Mark, {}};
            for (const auto& P : Paths) Result.Bytes += P + '\0';
            return Result;
        }
        Result.Bytes += Ansi + ',';
    }
    Result.Bytes += '\0';
    return Result;
}

bool ReadHandOver(const COPYDATASTRUCT& Data, std::vector<std::string>& Paths)
{
    Paths.clear();
    if (Data.dwData != HandOverMark && Data.dwData != HandOverUtf8Mark) return false;
    std::string_view Text;
    if (Data.lpData && Data.cbData) Text = std::string_view(static_cast<const char*>(Data.lpData), Data.cbData);
    if (Data.dwData == HandOverMark) {
        Text = Text.substr(0, Text.find('\0'));
        // Each piece followed by a comma is a path; text after the last is not.
        for (size_t Comma; (Comma = Text.find(',')) != std::string_view::npos; Text.remove_prefix(Comma + 1))
            Paths.push_back(AnsiToUtf8(Text.substr(0, Comma)));
        return true;
    }
    // Each piece followed by a NUL is a path.
    for (size_t End; (End = Text.find('\0')) != std::string_view::npos; Text.remove_prefix(End + 1)) {
        const std::string_view Path = Text.substr(0, End);
        if (!IsValidUtf8(Path)) {
            Paths.clear();
            return false;
        }
        Paths.emplace_back(Path);
    }
    return true;
}

// ---- The list ----------------------------------------------------------------------

void Tmain::addfile(const std::string& Path) { files.AddItem(FileNameOf(Path), FolderOf(Path)); }

void Tmain::refreshview()
{
    TListUpdate Update(files);
    files.Clear();
    for (const auto& Path : SafeList) addfile(Path);
}

// ---- Naming files ------------------------------------------------------------------

void Tmain::AddFiles()
{
    if (!OpenDialog1.Execute(Handle())) return;
    WorkList.Clear();
    for (const auto& Path : OpenDialog1.Files()) WorkList.Add(Path);
    Convert();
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
    WorkList.Clear();
    const std::vector<int> Rows = files.SelectedIndexes();
    if (Rows.empty()) return;
    WorkList.Add(files.SubItem(Rows.front()) + files.ItemCaption(Rows.front()) + ".Dorvakess");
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
// Every request becomes a batch of its own, in the order the requests came.
// A request made while a batch runs (a hand-over arrives inside the progress
// window's modal loop; a drop can come after Cancel while the current file
// finishes) waits in FRequests and starts, in the progress window that is
// still open, when the running worker has ended.

void Tmain::Convert()
{
    if (WorkList.Count() == 0) return;
    FRequests.push_back(TRequest{{WorkList.begin(), WorkList.end()}, ++FLastRequest});
    if (!FWorker) StartNext();
    // Shown once: a request that comes while it is open waits in it.
    if (!burner->Modal()) burner->ShowModal();
}

void Tmain::ConvertAndWait()
{
    if (WorkList.Count() == 0) return;
    Convert();
    const uint64_t Mine = FLastRequest;
    while (FLastFinished < Mine && Application().HandleMessage()) {
    }
}

void Tmain::StartNext()
{
    TRequest Request = std::move(FRequests.front());
    FRequests.pop_front();
    CancelRequested = false;
    auto* Worker = new deco(std::move(Request.Paths), SafeList, *burner);
    Worker->SetPriority(THREAD_PRIORITY_ABOVE_NORMAL);
    Worker->FreeOnTerminate = true;
    Worker->OnTerminate = [this, Worker] { onterminate(*Worker); };
    FWorker = Worker;
    FRunning = Request.Id;
    Worker->Start();
}

void Tmain::onterminate(deco& Batch)
{
    FWorker = nullptr;
    FLastFinished = FRunning;
    refreshview();
    const std::string Report = BatchReport(Batch);
    if (!FRequests.empty()) {
        StartNext();
        // Cancel closed the window while the last file finished: open it
        // again for the batch that was waiting, once this handler is done.
        if (!burner->Modal())
            Application().Queue([this] {
                if (FWorker && !burner->Modal()) burner->ShowModal();
            });
    } else if (burner->Modal()) {
        burner->SetModalResult(mrOk);
    }
    if (!Report.empty()) ShowBatchReport(Report);
}

void Tmain::ShowBatchReport(const std::string& Text)
{
    if (OnBatchReport) return OnBatchReport(Text);
    MessageBoxW(Handle(), WideText(Text).c_str(), L"Dorva Kess", MB_OK | MB_ICONWARNING);
}

void Tmain::StopBatches()
{
    FRequests.clear();
    if (!FWorker) return;
    CancelRequested = true;
    FWorker->WaitFor();
    // Its end handler is queued: run it, so that the safe list and the view
    // are final before the window goes on closing.
    while (FWorker && Application().HandleMessage()) {
    }
}

}  // namespace dk
