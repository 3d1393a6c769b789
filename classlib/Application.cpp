#include "classlib/Application.h"

#include <commctrl.h>
#include <objbase.h>

#include "classlib/Encoding.h"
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
    // The windows hand assistive tools COM objects (Accessibility.h), which
    // needs COM on this thread; it stays for the thread's life. A thread
    // that has COM in the other model already (RPC_E_CHANGED_MODE) serves
    // them as well.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    INITCOMMONCONTROLSEX Classes{sizeof Classes, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES | ICC_TAB_CLASSES |
                                                     ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES};
    InitCommonControlsEx(&Classes);

    WNDCLASSEXW Class{};
    Class.cbSize = sizeof Class;
    Class.lpfnWndProc = &UtilityProc;
    Class.hInstance = GetModuleHandleW(nullptr);
    Class.lpszClassName = L"DkUtility";
    RegisterClassExW(&Class);
    FUtility.Reset(
        CreateWindowExW(0, L"DkUtility", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, Class.hInstance, nullptr));
    FSyncEvent.Reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!FUtility || !FSyncEvent) throw EOutOfResources();
}

TApplication::~TApplication() = default;

LRESULT CALLBACK TApplication::UtilityProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    switch (Msg) {
    case WM_TIMER:
        GuardEvent([WParam] { TTimer::Dispatch(WParam); });
        return 0;
    case WM_DK_WORK:
        Application().RunPending(false);
        return 0;
    default:
        return DefWindowProcW(Window, Msg, WParam, LParam);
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
    HWND Root = Msg.hwnd ? GetAncestor(Msg.hwnd, GA_ROOT) : nullptr;
    if (Root && Msg.message == WM_SYSCHAR) {
        if (auto* Form = dynamic_cast<TForm*>(TWinControl::FromHandle(Root))) {
            // Alt and a letter: a windowless button whose caption marks it
            // (the dialog keys below know child windows only).
            bool Taken = true;
            GuardEvent([&] { Taken = Form->PressAccelerator(wchar_t(Msg.wParam)); });
            if (Taken) return;
        }
    }
    // Tab and arrow keys move between the controls of our windows.
    if (Root && TWinControl::FromHandle(Root) && IsDialogMessageW(Root, &Msg)) return;
    TranslateMessage(&Msg);
    DispatchMessageW(&Msg);
}

bool TApplication::HandleMessage()
{
    MSG Msg;
    const BOOL Result = GetMessageW(&Msg, nullptr, 0, 0);
    if (Result == 0) {
        FTerminated = true;
        return false;
    }
    if (Result > 0) Dispatch(Msg);
    return true;
}

bool TApplication::WaitUntil(const std::function<bool()>& Done)
{
    while (!Done()) {
        if (!HandleMessage()) {
            PostQuitMessage(0);
            return false;
        }
    }
    return true;
}

void TApplication::ProcessMessages()
{
    MSG Msg;
    while (PeekMessageW(&Msg, nullptr, 0, 0, PM_REMOVE)) {
        if (Msg.message == WM_QUIT) {
            FTerminated = true;
            PostQuitMessage(int(Msg.wParam));
            return;
        }
        Dispatch(Msg);
    }
}

void TApplication::HandleException(std::exception_ptr E) noexcept
{
    try {
        std::string Message;
        try {
            std::rethrow_exception(E);
        } catch (const std::exception& Error) {
            Message = Error.what();
        } catch (...) {
            Message = "Unknown error";
        }
        ShowException(Message);
    } catch (...) {
        // Out of memory for the text: nothing more can be shown.
    }
}

void TApplication::ShowException(const std::string& Message) noexcept
{
    try {
        if (OnException) {
            OnException(Message);
            return;
        }
        std::wstring Text;
        try {
            Text = WideText(Message);
        } catch (const EConvertError& Error) {
            // A message made of bytes that are not UTF-8 cannot be shown as
            // it is, and a look-alike could mislead: say what happened.
            Text = WideText(Error.Message());
        }
        std::wstring Caption;
        try {
            Caption = WideText(Title);
        } catch (const EConvertError&) {
        }
        MessageBoxW(GetActiveWindow(), Text.c_str(), Caption.c_str(), MB_OK | MB_ICONERROR);
    } catch (...) {
    }
}

void TApplication::Synchronize(std::function<void()> Work)
{
    if (InMainThread()) {
        Work();
        return;
    }
    auto Item = std::make_shared<TWork>();
    Item->Work = std::move(Work);
    const THandle Done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!Done) throw EOutOfResources();
    Item->Done = Done.Get();
    {
        std::lock_guard Lock(FLock);
        FPending.push_back(Item);
    }
    SetEvent(FSyncEvent.Get());
    PostMessageW(FUtility.Get(), WM_DK_WORK, 0, 0);
    WaitForSingleObject(Done.Get(), INFINITE);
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
    PostMessageW(FUtility.Get(), WM_DK_WORK, 0, 0);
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
            GuardEvent(Item->Work);
        }
    }
}

}  // namespace dk
