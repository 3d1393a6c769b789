// The program's entry: the first start becomes the running instance; a
// later start hands its files to the running one and ends.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "app/LDUnit.h"
#include "app/settings.h"
#include "classlib/Application.h"
#include "classlib/Encoding.h"
#include "classlib/Files.h"
#include "classlib/Handles.h"

namespace dk {
namespace {

void Say(const std::string& Text, UINT Icon)
{
    MessageBoxW(nullptr, WideText(Text).c_str(), WideText(InstanceName).c_str(), MB_OK | Icon);
}

// The running instance may still be starting (its window not made yet):
// look for its window for a few seconds, while it runs.
HWND WaitForMainWindow()
{
    for (int Try = 0; Try < 50; ++Try) {
        if (HWND Window = FindMainWindow()) return Window;
        THandle Running(OpenMutexW(SYNCHRONIZE, FALSE, WideText(InstanceName).c_str()));
        if (!Running) return nullptr;  // it has ended meanwhile
        Sleep(100);
    }
    return nullptr;
}

// Tells the user of this start which files the running instance did not
// take: none of them was touched.
void SayNotTaken(const std::string& Why, const std::vector<std::string>& Paths)
{
    std::string Text = Why + " These files were not processed, and nothing was changed:\n";
    for (const auto& Path : Paths) Text += "\n" + Path;
    Say(Text, MB_ICONWARNING);
}

int LaterStart(const std::vector<std::string>& Paths)
{
    const HWND Window = WaitForMainWindow();
    if (!Window) {
        if (!Paths.empty()) SayNotTaken("Dorva Kess is starting or closing and did not take the files.", Paths);
        return 1;
    }
    // Windows lets a background process take the foreground only when the
    // one in front allows it: this start is in front now.
    DWORD Process = 0;
    GetWindowThreadProcessId(Window, &Process);
    AllowSetForegroundWindow(Process);
    SendMessageW(Window, BringForwardMessage(), 0, 0);
    if (Paths.empty()) return 0;

    const THandOver HandOver = MakeHandOver(Paths);
    COPYDATASTRUCT Data{HandOver.Mark, DWORD(HandOver.Bytes.size()), const_cast<char*>(HandOver.Bytes.data())};
    if (SendMessageW(Window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&Data)) != 1) {
        SayNotTaken("Dorva Kess is closing and did not take the files.", Paths);
        return 1;
    }
    return 0;
}

int FirstStart(const std::vector<std::string>& Paths)
{
    Application().Title = InstanceName;
    auto Main = std::make_unique<Tmain>();
    Main->CommandLinePaths = Paths;
    Main->DoCreate();
    if (!Main->Started()) return 0;  // Cancel, or a start-up failure: nothing written
    auto Settings = Application().CreateForm<Tsett>(*Main, *Main);
    Main->OnSettings = [&Settings] { Settings->Show(); };
    Application().MainForm = Main.get();
    Application().Run();
    return 0;
}

int Run()
{
    std::vector<std::string> Paths;
    const std::vector<std::string> Args = CommandLineArguments();
    for (size_t i = 1; i < Args.size(); ++i) Paths.push_back(FullPathName(Args[i]));

    THandle Mutex(CreateMutexW(nullptr, TRUE, WideText(InstanceName).c_str()));
    if (!Mutex) throw Exception("Cannot create the mutex");
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        // Let go of it: it keeps the mutex alive while this start looks for
        // the running instance, which may be ending.
        Mutex.Reset();
        return LaterStart(Paths);
    }
    const int Result = FirstStart(Paths);
    ReleaseMutex(Mutex.Get());
    return Result;
}

}  // namespace
}  // namespace dk

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    try {
        return dk::Run();
    } catch (...) {
        MessageBoxW(nullptr, L"Mutex Initialization Error", L"Dorva Kess", MB_OK | MB_ICONINFORMATION);
        return 1;
    }
}
