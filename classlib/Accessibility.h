// What assistive technology (a screen reader, voice control) is given of a
// window that hosts windowless controls. The system's standard object
// answers for the window itself and its child windows; every windowless
// control with a role is added after them as a simple child element, with
// its caption as name, its role, its state and a default action that
// presses it. Also the accelerator marks of captions ("&Add").
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace dk {

class TWinControl;

// A caption as it reads: without its accelerator mark ("&Add" is "Add",
// "&&" is one "&").
std::string StripAccelerator(std::string_view Caption);
// The letter after the caption's single '&', in upper case; 0 when it has
// none.
wchar_t AcceleratorOf(std::string_view Caption);
// Whether Key (a character of WM_SYSCHAR or WM_CHAR) is that letter, in
// either case.
bool IsAccelerator(wchar_t Key, std::string_view Caption);

// The accessible surface of one window of our classes: the object it hands
// out for its client area (WM_GETOBJECT with OBJID_CLIENT). The window
// keeps one and answers with it each time; tools may hold the object
// longer than the window lives, and it answers them RPC_E_DISCONNECTED
// then.
class TAccessibleSurface {
public:
    explicit TAccessibleSurface(TWinControl& Window);
    ~TAccessibleSurface();
    TAccessibleSurface(const TAccessibleSurface&) = delete;
    TAccessibleSurface& operator=(const TAccessibleSurface&) = delete;

    // The answer to WM_GETOBJECT for the client area (LresultFromObject's:
    // a negative HRESULT when it failed).
    LRESULT Answer(WPARAM Flags);
    // A press that a tool asked for (the default action) arrives as this
    // message, posted to the window so that the tool is not kept waiting
    // by what the press opens; its WPARAM is the control's place among the
    // surface's elements. Pressed carries it out.
    static UINT PressMessage();
    void Pressed(WPARAM Element);

private:
    class TObject;
    TObject* FObject;  // one reference; null when the standard object could not be made
    HRESULT FMade;     // why not
};

}  // namespace dk
