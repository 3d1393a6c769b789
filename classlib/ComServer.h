// A small in-process COM server framework: the server object with its
// counts of live objects and server locks, the table of the classes a
// module serves (identifier, maker, registration), the class object that
// makes objects of one class, the base of the objects it makes, and the
// standard class registration under HKEY_CLASSES_ROOT. Plus the storage
// medium owner COM code keeps needing (TComPtr comes with Handles.h).
//
// Texts are UTF-8; the registry and the module's path are reached through
// the wide API, so every name is written and read exactly as it is.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <unknwn.h>

#include <new>
#include <span>
#include <string>
#include <string_view>

#include "classlib/Handles.h"

namespace dk {

// ---------------------------------------------------------------------------
// Owners

// A storage medium filled by IDataObject::GetData, released when it goes.
struct TStgMedium : STGMEDIUM {
    TStgMedium() : STGMEDIUM{} {}
    ~TStgMedium() { Release(); }
    TStgMedium(const TStgMedium&) = delete;
    TStgMedium& operator=(const TStgMedium&) = delete;
    void Release()
    {
        if (tymed != TYMED_NULL) ReleaseStgMedium(this);
        tymed = TYMED_NULL;
    }
};

// ---------------------------------------------------------------------------
// The classes of a server

// One class of an in-process server, as the server's table of classes
// lists it: its identifier, how an object is made, and what registration
// writes. The standard entries are HKCR\CLSID\{id} = Description, and its
// InprocServer32 = the module's path with ThreadingModel; a class with
// entries of its own beyond those names a function that writes them
// (Register) after the standard ones or removes them before; it returns
// false, or raises, when it cannot.
struct TComClass {
    using TCreateFunction = HRESULT (*)(REFIID Iid, void** Object);
    using TRegisterFunction = bool (*)(const TComClass& Class, bool Register);

    CLSID ClassID;
    TCreateFunction Create;
    const char* Description;
    const char* ThreadingModel;  // the registry text: "Apartment", "Both", ...
    TRegisterFunction RegisterMore = nullptr;
};

// ---------------------------------------------------------------------------
// The server

// The one server object of the module: it knows the module and the counts
// that decide whether the module may be unloaded, and answers the four
// exports of an in-process server over the module's table of classes.
class TComServer {
public:
    TComServer(const TComServer&) = delete;
    TComServer& operator=(const TComServer&) = delete;

    HMODULE Module() const;
    // The full path of the module file; "" when the system cannot give it.
    std::string ModuleFileName() const;

    void ObjectCreated() { InterlockedIncrement(&FObjectCount); }
    void ObjectDestroyed() { InterlockedDecrement(&FObjectCount); }
    void Lock(bool DoLock)
    {
        if (DoLock) InterlockedIncrement(&FLockCount);
        else InterlockedDecrement(&FLockCount);
    }
    long ObjectCount() const { return FObjectCount; }
    long LockCount() const { return FLockCount; }

    // What the four exports of an in-process server return. GetClassObject
    // hands out a new class object of the class in Classes with that
    // identifier; UpdateRegistry writes (Register) or removes the entries of
    // every class in Classes: S_OK, or E_FAIL when a key or value cannot be
    // written. Missing keys are no failure when removing.
    HRESULT GetClassObject(std::span<const TComClass> Classes, REFCLSID ClassID, REFIID Iid, void** Object);
    HRESULT CanUnloadNow() const;
    HRESULT UpdateRegistry(std::span<const TComClass> Classes, bool Register);

private:
    friend TComServer& ComServer();
    TComServer() = default;

    volatile LONG FObjectCount = 0;
    volatile LONG FLockCount = 0;
};

// The module's server object.
TComServer& ComServer();

// ---------------------------------------------------------------------------
// Objects

// The IUnknown of an object implementing the interfaces First, Rest...: the
// reference count and QueryInterface over those interfaces (IUnknown is the
// first one). A new object holds one reference; it deletes itself when the
// last one is released.
template <class First, class... Rest>
class TComUnknown : public First, public Rest... {
public:
    TComUnknown(const TComUnknown&) = delete;
    TComUnknown& operator=(const TComUnknown&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Iid, void** Object) override
    {
        if (!Object) return E_POINTER;
        *Object = nullptr;
        if (IsEqualIID(Iid, IID_IUnknown)) *Object = static_cast<First*>(this);
        else (FindInterface<First>(Iid, Object) || ... || FindInterface<Rest>(Iid, Object));
        if (!*Object) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&FRefCount); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG Count = InterlockedDecrement(&FRefCount);
        if (Count == 0) delete this;
        return Count;
    }

protected:
    TComUnknown() = default;
    virtual ~TComUnknown() = default;

private:
    template <class I>
    bool FindInterface(REFIID Iid, void** Object)
    {
        if (!IsEqualIID(Iid, __uuidof(I))) return false;
        *Object = static_cast<I*>(this);
        return true;
    }

    volatile LONG FRefCount = 1;
};

// Base of a COM object the server makes: its IUnknown, and it holds the
// module (it counts among the server's live objects) for as long as it
// lives.
template <class First, class... Rest>
class TComObject : public TComUnknown<First, Rest...> {
protected:
    TComObject() { ComServer().ObjectCreated(); }
    ~TComObject() override { ComServer().ObjectDestroyed(); }
};

// Returns interface Iid of a new object and drops the reference it was made
// with: the object lives on only if the interface was given out. E_OUTOFMEMORY
// for no object.
template <class T>
HRESULT HandOut(T* Obj, REFIID Iid, void** Object)
{
    if (!Obj) return E_OUTOFMEMORY;
    const HRESULT Result = Obj->QueryInterface(Iid, Object);
    Obj->Release();
    return Result;
}

// Makes a new T and returns its interface Iid.
template <class T>
HRESULT CreateComObject(REFIID Iid, void** Object)
{
    return HandOut(new (std::nothrow) T(), Iid, Object);
}

// ---------------------------------------------------------------------------
// Identifiers

// The text of a GUID in braces with upper-case hex digits.
std::string GuidText(const GUID& Guid);

// The GUID of a text "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (hex digits of
// either case), for constants: a text of another form stops the build.
consteval GUID GuidFromText(std::string_view Text)
{
    if (Text.size() != 38 || Text[0] != '{' || Text[37] != '}') throw "a GUID is 36 characters in braces";
    size_t At = 1;
    const auto Hex = [&](int Digits) {
        unsigned long long Value = 0;
        for (int i = 0; i < Digits; ++i, ++At) {
            const char C = Text[At];
            const int Digit = C >= '0' && C <= '9'   ? C - '0'
                              : C >= 'A' && C <= 'F' ? C - 'A' + 10
                              : C >= 'a' && C <= 'f' ? C - 'a' + 10
                                                     : -1;
            if (Digit < 0) throw "not a hex digit";
            Value = Value * 16 + unsigned(Digit);
        }
        return Value;
    };
    const auto Dash = [&] {
        if (Text[At++] != '-') throw "a dash missing";
    };
    GUID Guid{};
    Guid.Data1 = static_cast<decltype(Guid.Data1)>(Hex(8));
    Dash();
    Guid.Data2 = static_cast<unsigned short>(Hex(4));
    Dash();
    Guid.Data3 = static_cast<unsigned short>(Hex(4));
    Dash();
    for (int i = 0; i < 8; ++i) {
        if (i == 2) Dash();
        Guid.Data4[i] = static_cast<unsigned char>(Hex(2));
    }
    return Guid;
}

}  // namespace dk
