// The progress on the program's taskbar button, as Windows' own copy shows
// it. A seam: the progress window is given one, the program the system's,
// a test a stand-in that records the calls.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

namespace dk {

class TTaskbarProgress {
public:
    enum class TState {
        None,    // no progress: the button as it is between batches
        Normal,  // a batch runs: the value shows how far
        Error,   // the batch stopped at a failing file
    };
    virtual ~TTaskbarProgress() = default;
    // Window is the one whose button it is.
    virtual void SetState(HWND Window, TState State) = 0;
    virtual void SetValue(HWND Window, uint64_t Done, uint64_t Total) = 0;
};

// The system's (ITaskbarList3), made when first used; it does nothing where
// the system has none.
std::unique_ptr<TTaskbarProgress> SystemTaskbar();

}  // namespace dk
