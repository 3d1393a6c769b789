// Owners of system resources: kernel handles, GDI objects, device contexts
// and their state, registry keys, menus, windows, memory the system hands
// out, COM interface pointers. Each one frees what it holds when it goes;
// none can be copied, all can be moved.
//
// TUniqueAny holds one value and gives it to its closing function, a
// template parameter, when it goes: Get() gives the value, Reset() frees it
// (and optionally takes another), Detach() hands it over without freeing it,
// Put() frees it and gives its address for an out-parameter, and a test in
// an if says whether one is held. A value that needs more than a handle to
// be undone (a window's DC and its window, a selection and the object it
// replaced) is a small struct that converts to the handle it is about.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <utility>

namespace dk {

// "None" is the value type's zero: a null handle or pointer.
template <class T>
constexpr bool IsSet(const T& Value)
{
    return Value != T{};
}

template <class T, auto Close, auto Held = &IsSet<T>>
class TUniqueAny {
public:
    TUniqueAny() = default;
    explicit TUniqueAny(T Value) : FValue(Value) {}
    TUniqueAny(TUniqueAny&& Other) noexcept : FValue(Other.Detach()) {}
    TUniqueAny& operator=(TUniqueAny&& Other) noexcept
    {
        if (this != &Other) Reset(Other.Detach());
        return *this;
    }
    TUniqueAny(const TUniqueAny&) = delete;
    TUniqueAny& operator=(const TUniqueAny&) = delete;
    ~TUniqueAny() { Reset(); }

    const T& Get() const { return FValue; }
    explicit operator bool() const { return Held(FValue); }
    void Reset(T Value = T{})
    {
        if (Held(FValue)) Close(FValue);
        FValue = Value;
    }
    T Detach() { return std::exchange(FValue, T{}); }
    T* Put()
    {
        Reset();
        return &FValue;
    }

private:
    T FValue{};
};

// A kernel handle closed by CloseHandle: event, mutex, thread, process, file.
// Both null and INVALID_HANDLE_VALUE (what CreateFile gives on failure) mean
// "none", so the result of either kind of call can be put in directly.
inline bool IsKernelHandle(HANDLE Handle) { return Handle != nullptr && Handle != INVALID_HANDLE_VALUE; }
using THandle = TUniqueAny<HANDLE, &CloseHandle, &IsKernelHandle>;

// A search of a folder (FindFirstFile), ended by FindClose.
using TFindHandle = TUniqueAny<HANDLE, &FindClose, &IsKernelHandle>;

// One GDI object (font, brush, pen, bitmap, region), deleted by DeleteObject.
template <class H>
using TGdiObject = TUniqueAny<H, &DeleteObject>;

// A memory DC of its own (CreateCompatibleDC), deleted by DeleteDC.
using TMemoryDC = TUniqueAny<HDC, &DeleteDC>;
inline TMemoryDC CompatibleDC(HDC Compatible = nullptr) { return TMemoryDC(CreateCompatibleDC(Compatible)); }

// A window's DC (GetDC or GetWindowDC), given back by ReleaseDC.
struct TWindowDCValue {
    HWND Window = nullptr;
    HDC DC = nullptr;
    operator HDC() const { return DC; }
};
inline bool HasDC(const TWindowDCValue& Value) { return Value.DC != nullptr; }
inline void ReleaseWindowDC(const TWindowDCValue& Value) { ReleaseDC(Value.Window, Value.DC); }
using TWindowDC = TUniqueAny<TWindowDCValue, &ReleaseWindowDC, &HasDC>;
inline TWindowDC WindowDC(HWND Window) { return TWindowDC({Window, GetDC(Window)}); }
// The DC of the whole window, its frame included.
inline TWindowDC WholeWindowDC(HWND Window) { return TWindowDC({Window, GetWindowDC(Window)}); }

// A GDI object selected into a DC; the one it replaced goes back in.
struct TSelectionValue {
    HDC DC = nullptr;
    HGDIOBJ Replaced = nullptr;
};
inline bool HasSelected(const TSelectionValue& Value) { return Value.Replaced != nullptr; }
inline void Unselect(const TSelectionValue& Value) { SelectObject(Value.DC, Value.Replaced); }
using TSelectObject = TUniqueAny<TSelectionValue, &Unselect, &HasSelected>;
inline TSelectObject SelectInto(HDC DC, HGDIOBJ Object) { return TSelectObject({DC, SelectObject(DC, Object)}); }

// A DC's saved state (origin, clipping, selections), restored by RestoreDC.
struct TSavedDCValue {
    HDC DC = nullptr;
    int State = 0;
};
inline bool HasSaved(const TSavedDCValue& Value) { return Value.State != 0; }
inline void RestoreSavedDC(const TSavedDCValue& Value) { RestoreDC(Value.DC, Value.State); }
using TSaveDC = TUniqueAny<TSavedDCValue, &RestoreSavedDC, &HasSaved>;
inline TSaveDC SaveState(HDC DC) { return TSaveDC({DC, SaveDC(DC)}); }

// An open registry key, closed by RegCloseKey.
using TRegKey = TUniqueAny<HKEY, &RegCloseKey>;

// A menu made by CreateMenu or CreatePopupMenu, destroyed by DestroyMenu.
using TMenuHandle = TUniqueAny<HMENU, &DestroyMenu>;

// A window of our own that no control object stands for, destroyed by
// DestroyWindow.
using TWindowHandle = TUniqueAny<HWND, &DestroyWindow>;

// Memory the system allocated with LocalAlloc for the caller
// (CommandLineToArgvW, FormatMessage), freed by LocalFree.
template <class T>
using TLocalMemory = TUniqueAny<T, &LocalFree>;

// Memory a COM call allocated for the caller, freed by CoTaskMemFree.
template <class T>
using TCoTaskMemory = TUniqueAny<T, &CoTaskMemFree>;

// Holds one reference to a COM interface and releases it. Made with a
// pointer, it takes over a reference the caller already holds (no AddRef).
template <class T>
void ReleaseInterface(T* Interface)
{
    Interface->Release();
}

template <class T>
class TComPtr : public TUniqueAny<T*, &ReleaseInterface<T>> {
public:
    using TUniqueAny<T*, &ReleaseInterface<T>>::TUniqueAny;

    T* operator->() const { return this->Get(); }
    // For out-parameters: drops the current reference first.
    void** PutVoid() { return reinterpret_cast<void**>(this->Put()); }
};

}  // namespace dk
