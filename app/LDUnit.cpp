#include "app/LDUnit.h"

#include <shellapi.h>

#include "app/config.h"
#include "app/names.h"
#include "classlib/Application.h"
#include "classlib/Encoding.h"
#include "classlib/Exceptions.h"
#include "classlib/Files.h"

namespace dk {

namespace {

constexpr char HelpName[] = "dkess.chm";

// A calm face: a dark band with the product's name over a light gradient.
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

}  // namespace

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
    PopupMenu1.Add("Add file to Safe", [this] { AddFiles(); });          // AddFile2
    PopupMenu1.Add("Decrypt files from Safe", [this] { decryptbuttonClick(); });  // Conver1
    OnHelp = [this](unsigned Command, intptr_t Data, bool& CallHelp) { FormHelp(Command, Data, CallHelp); };
}

Tmain::~Tmain() { StopBatches(); }

void Tmain::WndProc(TMessage& Message)
{
    if (Message.Msg == WM_DROPFILES) {
        const HDROP Drop = reinterpret_cast<HDROP>(Message.WParam);
        GuardEvent([&] { WMDropFiles(Drop); });
        DragFinish(Drop);
        return;
    }
    TForm::WndProc(Message);
}

// ---- The list ----------------------------------------------------------------------

void Tmain::addfile(const std::string& Path) { files.AddItem(FileNameOf(Path), FolderOf(Path)); }

void Tmain::refreshview()
{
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
    for (int Row : files.SelectedIndexes())
        WorkList.Add(files.SubItem(Row) + files.ItemCaption(Row) + ".Dorvakess");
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
