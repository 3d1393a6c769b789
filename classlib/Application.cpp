#include "classlib/Application.h"

#include <commctrl.h>

#include "classlib/Exceptions.h"
#include "classlib/Forms.h"
#include "classlib/Timers.h"

namespace dk {

namespace {
constexpr UINT WM_DK_WORK = WM_APP + 0x444;  // work waits in the queue
}

TApplication& Application()
{
    static TApplication App;
    return App;
}

TApplication::TApplication() : FMainThreadId(GetCurrentThreadId())
{
    INITCOMMONCONTROLSEX Classes{sizeof Classes, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES | ICC_TAB_CLASSES |
                                                     ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES};
    InitCommonControlsEx(&Classes);

    WNDCLASSEXA Class{};
    Class.cbSize = sizeof Class;
    Class.lpfnWndProc = &UtilityProc;
    Class.hInstance = GetModuleHandleA(nullptr);
    Class.lpszClassName = "DkUtility";
    RegisterClassExA(&Class);
    FUtility = CreateWindowExA(0, "DkUtility", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, Class.hInstance, nullptr);
    FSyncEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!FUtility || !FSyncEvent) throw EOutOfResources();
}

TApplication::~TApplication()
{
    DestroyWindow(FUtility);
    CloseHandle(FSyncEvent);
}

LRESULT CALLBACK TApplication::UtilityProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    switch (Msg) {
    case WM_TIMER:
        try {
            TTimer::Dispatch(WParam);
        } catch (...) {
            Application().HandleException(std::current_exception());
        }
        return 0;
    case WM_DK_WORK:
        Application().RunPending(false);
        return 0;
    default:
        return DefWindowProcA(Window, Msg, WParam, LParam);
    }
}

void TApplication::Run()
{
    if (MainForm) MainForm->Show();
    while (HandleMessage()) {
    }
}

void TApplication::Terminate()
{
    FTerminated = true;
    PostQuitMessage(0);
}

void TApplication::Dispatch(MSG& Msg)
{
    if (Msg.message == WM_KEYDOWN && Msg.wParam == VK_F1) {
        if (auto* Form = dynamic_cast<TForm*>(TWinControl::FromHandle(GetAncestor(Msg.hwnd, GA_ROOT)))) {
            try {
                Form->DoHelp(HELP_CONTEXT, 0);
            } catch (...) {
                HandleException(std::current_exception());
            }
            return;
        }
    }
    // Tab and arrow keys move between the controls of our windows.
    HWND Root = Msg.hwnd ? GetAncestor(Msg.hwnd, GA_ROOT) : nullptr;
    if (Root && TWinControl::FromHandle(Root) && IsDialogMessageA(Root, &Msg)) return;
    TranslateMessage(&Msg);
    DispatchMessageA(&Msg);
}

bool TApplication::HandleMessage()
{
    MSG Msg;
    const BOOL Result = GetMessageA(&Msg, nullptr, 0, 0);
    if (Result == 0) {
        FTerminated = true;
        return false;
    }
    if (Result > 0) Dispatch(Msg);
    return true;
}

void TApplication::ProcessMessages()
{
    MSG Msg;
    while (PeekMessageA(&Msg, nullptr, 0, 0, PM_REMOVE)) {
        if (Msg.message == WM_QUIT) {
            FTerminated = true;
            PostQuitMessage(int(Msg.wParam));
            return;
        }
        Dispatch(Msg);
    }
}

void TApplication::HandleException(std::exception_ptr E)
{
    std::string Message;
    try {
        std::rethrow_exception(E);
    } catch (const std::exception& Error) {
        Message = Error.what();
    } catch (...) {
        Message = "Unknown error";
    }
    ShowException(Message);
}

void TApplication::ShowException(const std::string& Message)
{
    if (OnException) {
        try {
            OnException(Message);
        } catch (...) {
        }
        return;
    }
    MessageBoxA(GetActiveWindow(), Message.c_str(), Title.c_str(), MB_OK | MB_ICONERROR);
}

void TApplication::Synchronize(std::function<void()> Work)
{
    if (InMainThread()) {
        Work();
        return;
    }
    auto Item = std::make_shared<TWork>();
    Item->Work = std::move(Work);
    Item->Done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!Item->Done) throw EOutOfResources();
    {
        std::lock_guard Lock(FLock);
        FPending.push_back(Item);
    }
    SetEvent(FSyncEvent);
    PostMessageA(FUtility, WM_DK_WORK, 0, 0);
    WaitForSingleObject(Item->Done, INFINITE);
    CloseHandle(Item->Done);
    if (Item->Error) std::rethrow_exception(Item->Error);
}

void TApplication::Queue(std::function<void()> Work, const void* Tag)
{
    auto Item = std::make_shared<TWork>();
    Item->Work = std::move(Work);
    Item->Tag = Tag;
    {
        std::lock_guard Lock(FLock);
        FPending.push_back(Item);
    }
    PostMessageA(FUtility, WM_DK_WORK, 0, 0);
}

void TApplication::RemoveQueued(const void* Tag)
{
    std::lock_guard Lock(FLock);
    std::erase_if(FPending, [Tag](const auto& Item) { return !Item->Done && Item->Tag == Tag; });
}

void TApplication::CheckSynchronize()
{
    if (InMainThread()) RunPending(true);
}

// Runs waiting work in arrival order, one item at a time and outside the
// lock, so that work may queue more work.
void TApplication::RunPending(bool SyncOnly)
{
    for (;;) {
        std::shared_ptr<TWork> Item;
        {
            std::lock_guard Lock(FLock);
            auto It = FPending.begin();
            if (SyncOnly)
                while (It != FPending.end() && !(*It)->Done) ++It;
            if (It == FPending.end()) return;
            Item = *It;
            FPending.erase(It);
        }
        if (Item->Done) {
            try {
                Item->Work();
            } catch (...) {
                Item->Error = std::current_exception();
            }
            SetEvent(Item->Done);
        } else {
            try {
                Item->Work();
            } catch (...) {
                HandleException(std::current_exception());
            }
        }
    }
}

}  // namespace dk
