/*
 * Passes a window's progress state and value on to the shell's ITaskbarList3, which both calls
 * fetch through one lazy getter and skip when it yields null.
 */
#include "app/taskbar.h"

#include <shobjidl.h>

#include "classlib/Handles.h"

namespace dk {

namespace {

class TSystemTaskbar final : public TTaskbarProgress {
public:
    void SetState(HWND Window, TState State) override
    {
        // Indexed by TState, so the order must match the enum: Error is 2 and picks TBPF_ERROR.
        static constexpr TBPFLAG Flags[] = {TBPF_NOPROGRESS, TBPF_NORMAL, TBPF_ERROR};
        if (ITaskbarList3* List = Ready()) List->SetProgressState(Window, Flags[int(State)]);
    }
    void SetValue(HWND Window, uint64_t Done, uint64_t Total) override
    {
        if (ITaskbarList3* List = Ready()) List->SetProgressValue(Window, Done, Total);
    }

private:
    // On the user-interface thread, whose apartment the application opened.
    ITaskbarList3* Ready()
    {
        // Set before the attempt, so a failed creation is not repeated on each progress call.
        if (!FTried) {
            FTried = true;
            // HrInit must succeed before the list's other methods are used; on failure the pointer
            // is dropped.
            if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                        FList.PutVoid())) ||
                FAILED(FList->HrInit()))
                FList.Reset();
        }
        return FList.Get();
    }

    TComPtr<ITaskbarList3> FList;
    bool FTried = false;
};

}  // namespace

std::unique_ptr<TTaskbarProgress> SystemTaskbar() { return std::make_unique<TSystemTaskbar>(); }

}  // namespace dk
