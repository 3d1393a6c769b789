// Small owners of system handles: kernel handles, GDI objects, device
// contexts and their state, COM interface pointers. Each one frees what it
// holds when it goes; none can be copied, the handle owners can be moved.
//
// They share one shape: Get() gives the raw handle, Reset() frees it (and
// optionally takes another), Detach() hands it over without freeing it, Put()
// frees it and gives its address for an out-parameter, and a test in an if
// says whether one is held.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <utility>

namespace dk {

// A kernel handle closed by CloseHandle: event, mutex, thread, process, file.
// Both null and INVALID_HANDLE_VALUE (what CreateFile gives on failure) mean
// "none", so the result of either kind of call can be put in directly.
class THandle {
public:
    THandle() = default;
    explicit THandle(HANDLE Handle) : FHandle(Handle) {}
    THandle(THandle&& Other) noexcept : FHandle(Other.Detach()) {}
    THandle& operator=(THandle&& Other) noexcept
    {
        if (this != &Other) Reset(Other.Detach());
        return *this;
    }
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;
    ~THandle() { Reset(); }

    HANDLE Get() const { return FHandle; }
    explicit operator bool() const { return IsHandle(FHandle); }
    void Reset(HANDLE Handle = nullptr)
    {
        if (IsHandle(FHandle)) CloseHandle(FHandle);
        FHandle = Handle;
    }
    HANDLE Detach() { return std::exchange(FHandle, nullptr); }
    HANDLE* Put()
    {
        Reset();
        return &FHandle;
    }

private:
    static bool IsHandle(HANDLE Handle) { return Handle != nullptr && Handle != INVALID_HANDLE_VALUE; }

    HANDLE FHandle = nullptr;
};

// One GDI object (font, brush, pen, bitmap, region), deleted by DeleteObject.
template <class H>
class TGdiObject {
public:
    TGdiObject() = default;
    explicit TGdiObject(H Handle) : FHandle(Handle) {}
    TGdiObject(TGdiObject&& Other) noexcept : FHandle(Other.Detach()) {}
    TGdiObject& operator=(TGdiObject&& Other) noexcept
    {
        if (this != &Other) Reset(Other.Detach());
        return *this;
    }
    TGdiObject(const TGdiObject&) = delete;
    TGdiObject& operator=(const TGdiObject&) = delete;
    ~TGdiObject() { Reset(); }

    H Get() const { return FHandle; }
    explicit operator bool() const { return FHandle != nullptr; }
    void Reset(H Handle = nullptr)
    {
        if (FHandle) DeleteObject(FHandle);
        FHandle = Handle;
    }
    H Detach() { return std::exchange(FHandle, nullptr); }

private:
    H FHandle = nullptr;
};

// A window's DC for a scope: GetDC, then ReleaseDC.
class TWindowDC {
public:
    explicit TWindowDC(HWND Window) : FWindow(Window), FDC(GetDC(Window)) {}
    ~TWindowDC()
    {
        if (FDC) ReleaseDC(FWindow, FDC);
    }
    TWindowDC(const TWindowDC&) = delete;
    TWindowDC& operator=(const TWindowDC&) = delete;

    HDC Get() const { return FDC; }
    explicit operator bool() const { return FDC != nullptr; }

private:
    HWND FWindow;
    HDC FDC;
};

// A memory DC of its own (CreateCompatibleDC), deleted by DeleteDC.
class TMemoryDC {
public:
    explicit TMemoryDC(HDC Compatible = nullptr) : FDC(CreateCompatibleDC(Compatible)) {}
    ~TMemoryDC()
    {
        if (FDC) DeleteDC(FDC);
    }
    TMemoryDC(const TMemoryDC&) = delete;
    TMemoryDC& operator=(const TMemoryDC&) = delete;

    HDC Get() const { return FDC; }
    explicit operator bool() const { return FDC != nullptr; }

private:
    HDC FDC;
};

// Selects a GDI object into a DC for the length of a scope.
class TSelectObject {
public:
    TSelectObject(HDC DC, HGDIOBJ Object) : FDC(DC), FOld(SelectObject(DC, Object)) {}
    ~TSelectObject() { SelectObject(FDC, FOld); }
    TSelectObject(const TSelectObject&) = delete;
    TSelectObject& operator=(const TSelectObject&) = delete;

private:
    HDC FDC;
    HGDIOBJ FOld;
};

// Saves a DC's state (origin, clipping, selections) and restores it.
class TSaveDC {
public:
    explicit TSaveDC(HDC DC) : FDC(DC), FState(SaveDC(DC)) {}
    ~TSaveDC() { RestoreDC(FDC, FState); }
    TSaveDC(const TSaveDC&) = delete;
    TSaveDC& operator=(const TSaveDC&) = delete;

private:
    HDC FDC;
    int FState;
};

// Holds one reference to a COM interface and releases it.
template <class T>
class TComPtr {
public:
    TComPtr() = default;
    // Takes over a reference the caller already holds (no AddRef).
    explicit TComPtr(T* Ptr) : FPtr(Ptr) {}
    TComPtr(TComPtr&& Other) noexcept : FPtr(Other.Detach()) {}
    TComPtr& operator=(TComPtr&& Other) noexcept
    {
        if (this != &Other) Reset(Other.Detach());
        return *this;
    }
    TComPtr(const TComPtr&) = delete;
    TComPtr& operator=(const TComPtr&) = delete;
    ~TComPtr() { Reset(); }

    T* Get() const { return FPtr; }
    T* operator->() const { return FPtr; }
    explicit operator bool() const { return FPtr != nullptr; }
    void Reset(T* Ptr = nullptr)
    {
        if (FPtr) FPtr->Release();
        FPtr = Ptr;
    }
    T* Detach() { return std::exchange(FPtr, nullptr); }
    // For out-parameters: drops the current reference first.
    T** Put()
    {
        Reset();
        return &FPtr;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }

private:
    T* FPtr = nullptr;
};

}  // namespace dk
