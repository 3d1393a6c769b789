// Pictures of the program's windows for the documentation, taken in every
// test run (shots.sh): the main window with a few files in the safe, and the
// progress window in the middle of a long file.
//
//   shots --out DIR     writes DIR\main.bmp and DIR\progress.bmp
//
// The progress window is taken by a second run of this program,
//   shots --progress FILE PICTURE EVENT
// which puts FILE, a large sparse file, into the safe and saves the window
// as PICTURE once the bar is about half-way (48 to 60 %), then sets EVENT. The
// first run then ends it (the file would take a while to finish) and deletes
// the file and the unfinished output.
#include <windows.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/LDUnit.h"
#include "app/decoder.h"
#include "app/names.h"
#include "classlib/Application.h"
#include "classlib/Encoding.h"
#include "classlib/Files.h"
#include "classlib/Graphics.h"
#include "classlib/Handles.h"
#include "classlib/Timers.h"

namespace {

using namespace dk;

constexpr int64_t LargeSize = int64_t(3) << 30;  // 3 GiB
constexpr char LargeName[] = "Family videos 2025.mkv";

void Say(const std::string& Text) { std::fprintf(stderr, "shots: %s\n", Text.c_str()); }

// Handles messages for Ms milliseconds.
void PumpFor(int Ms)
{
    const DWORD End = GetTickCount() + DWORD(Ms);
    while (int(End - GetTickCount()) > 0) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        Application().ProcessMessages();
    }
}

// Copies the window, frame included, as it is on the screen into a .bmp file.
void SaveWindow(HWND Window, const std::string& Path)
{
    RedrawWindow(Window, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT R;
    GetWindowRect(Window, &R);
    TBitmap Shot(R.right - R.left, R.bottom - R.top);
    TWindowDC Screen(nullptr);
    BitBlt(Shot.DC(), 0, 0, Shot.Width(), Shot.Height(), Screen.Get(), R.left, R.top, SRCCOPY);
    Shot.SaveToFile(Path);
}

// The main window as after a few files were put in.
std::unique_ptr<Tmain> MainWindow()
{
    auto Main = std::make_unique<Tmain>();
    Main->burner = std::make_unique<Tburner>(Main.get());
    for (const char* Path : {"C:\\Users\\anna\\Documents\\Tax return.pdf", "C:\\Users\\anna\\Documents\\Will.docx",
                             "C:\\Users\\anna\\Pictures\\Passport.jpg", "C:\\Users\\anna\\Desktop\\Accounts.xlsx",
                             "D:\\Archive\\Letters 2019.zip"})
        Main->SafeList.Add(Path);
    Main->refreshview();
    Main->Show();
    return Main;
}

int TakeMain(const std::string& Picture)
{
    auto Main = MainWindow();
    PumpFor(600);
    SaveWindow(Main->Handle(), Picture);
    return 0;
}

// The second run: the batch over the large file, and its picture.
int TakeProgress(const std::string& Large, const std::string& Picture, const std::string& EventName)
{
    const HANDLE Taken = OpenEventW(EVENT_MODIFY_STATE, FALSE, WideText(EventName).c_str());
    if (!Taken) {
        Say("no event " + EventName);
        return 2;
    }
    LoginPassword = "picture password";
    auto Main = MainWindow();
    PumpFor(200);

    TTimer Camera(25);
    int InRange = 0;
    Camera.OnTimer = [&] {
        const int Percent = Main->burner->ProgressBar1.Position();
        if (Percent > 60) {
            Say("the bar passed 60 % before it was taken");
            ExitProcess(3);
        }
        // Two ticks at about half-way: the texts and the bar have been painted.
        if (Percent < 48 || ++InRange < 2) return;
        Camera.SetEnabled(false);
        SaveWindow(Main->burner->Handle(), Picture);
        std::printf("progress window taken at %d %%\n", Main->burner->ProgressBar1.Position());
        std::fflush(stdout);
        SetEvent(Taken);
    };
    Camera.SetEnabled(true);
    Main->WorkList.Add(Large);
    Main->Convert();  // ended by the first run long before the file is done
    return 4;
}

std::string Quoted(const std::string& Text) { return "\"" + Text + "\""; }

// Starts the second run and waits for its picture; then ends it and deletes
// what its batch left.
int RunProgress(const std::string& Picture)
{
    wchar_t Temp[MAX_PATH + 1];
    const std::string Work = Utf8Text(std::wstring(Temp, GetTempPathW(MAX_PATH + 1, Temp))) + "Dorva Kess pictures\\";
    const std::string Large = Work + LargeName;
    const auto CleanUp = [&] {
        for (const std::string& P :
             {Large, Large + EncryptedExtension, Large + EncryptedExtension + TReplacingFile::TempSuffix})
            DeleteFileAt(P);
        RemoveDirectoryW(WideText(Work).c_str());
    };
    CleanUp();
    CreateDirectoryW(WideText(Work).c_str(), nullptr);
    {
        // Sparse where the file system allows: only the output takes room.
        const HANDLE File = CreateFileW(WideText(Large).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (File == INVALID_HANDLE_VALUE) {
            Say("cannot make " + Large);
            return 1;
        }
        DWORD Returned = 0;
        DeviceIoControl(File, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &Returned, nullptr);
        LARGE_INTEGER End;
        End.QuadPart = LargeSize;
        const bool Sized = SetFilePointerEx(File, End, nullptr, FILE_BEGIN) && SetEndOfFile(File);
        CloseHandle(File);
        if (!Sized) {
            CleanUp();
            Say("cannot size " + Large);
            return 1;
        }
    }

    const std::wstring EventName = L"dk-shots-" + std::to_wstring(GetCurrentProcessId());
    const HANDLE Taken = CreateEventW(nullptr, TRUE, FALSE, EventName.c_str());
    const std::string Line =
        Quoted(ModuleFileName()) + " --progress " + Quoted(Large) + " " + Quoted(Picture) + " " + Utf8Text(EventName);
    std::wstring WideLine = WideText(Line);
    STARTUPINFOW Startup{};
    Startup.cb = sizeof Startup;
    PROCESS_INFORMATION Process{};
    if (!CreateProcessW(nullptr, WideLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &Process)) {
        CleanUp();
        Say("cannot start the second run");
        return 1;
    }
    CloseHandle(Process.hThread);
    const HANDLE Waits[] = {Taken, Process.hProcess};
    const DWORD Woken = WaitForMultipleObjects(2, Waits, FALSE, 180000);
    TerminateProcess(Process.hProcess, 0);
    WaitForSingleObject(Process.hProcess, 30000);
    CloseHandle(Process.hProcess);
    CloseHandle(Taken);
    CleanUp();
    if (Woken != WAIT_OBJECT_0) {
        Say("the progress window was not taken");
        return 1;
    }
    return 0;
}

}  // namespace

int main()
{
    using namespace dk;
    const std::vector<std::string> Args = CommandLineArguments();
    Application().Title = "Dorva Kess";
    if (Args.size() == 5 && Args[1] == "--progress") return TakeProgress(Args[2], Args[3], Args[4]);
    if (Args.size() != 3 || Args[1] != "--out") {
        std::fputs("usage: shots --out DIR\n", stderr);
        return 64;
    }
    std::string Folder = Args[2];
    if (Folder.back() != '\\') Folder += '\\';
    if (const int Status = TakeMain(Folder + "main.bmp")) return Status;
    return RunProgress(Folder + "progress.bmp");
}
