// A program that crashes on purpose, for the test of the test harness: a
// crash must end the program at once with a non-zero status, wherever it
// happens, never wait for a debugger or a dialog nobody answers.
//
//   harness_crash MODE      MODE: ok | main | thread | window
#include <cstdio>
#include <cstring>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

void WriteThroughNull()
{
    volatile int* volatile Null = nullptr;
    *Null = 1;
}

#ifdef _WIN32
LRESULT CALLBACK CrashingProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    if (Msg == WM_APP) WriteThroughNull();
    return DefWindowProcA(Window, Msg, WParam, LParam);
}

// Inside a window procedure, called by the system from a message loop.
void CrashInWindowProcedure()
{
    WNDCLASSA Class{};
    Class.lpfnWndProc = &CrashingProc;
    Class.hInstance = GetModuleHandleA(nullptr);
    Class.lpszClassName = "DkCrash";
    RegisterClassA(&Class);
    HWND Window = CreateWindowExA(0, "DkCrash", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, Class.hInstance, nullptr);
    PostMessageA(Window, WM_APP, 0, 0);
    MSG Msg;
    while (GetMessageA(&Msg, nullptr, 0, 0) > 0) DispatchMessageA(&Msg);
}
#endif

}  // namespace

int main(int argc, char** argv)
{
    const char* Mode = argc > 1 ? argv[1] : "";
    if (!std::strcmp(Mode, "ok")) return 0;
    if (!std::strcmp(Mode, "main")) WriteThroughNull();
    else if (!std::strcmp(Mode, "thread")) std::thread(WriteThroughNull).join();
#ifdef _WIN32
    else if (!std::strcmp(Mode, "window")) CrashInWindowProcedure();
#endif
    else {
        std::fprintf(stderr, "harness_crash: unknown mode \"%s\"\n", Mode);
        return 2;
    }
    // A crash that was swallowed somewhere: end as if all went well, so that
    // the harness's test sees it.
    std::fprintf(stderr, "harness_crash: still here after mode \"%s\"\n", Mode);
    return 0;
}
