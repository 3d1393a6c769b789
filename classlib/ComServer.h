// A small in-process COM server framework: the server object with its
// counts of live objects and server locks, the class factory that makes
// objects of one class, the base of the objects it makes, and the standard
// class registration under HKEY_CLASSES_ROOT. Plus the few RAII wrappers
// that COM code over Win32 keeps needing (TComPtr comes with Handles.h).
//
// Texts are UTF-8; the registry and the module's path are reached through
// the wide API, so every name is written and read exactly as it is.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <unknwn.h>

#include <new>
#include <string>
#include <vector>

#include "classlib/Handles.h"

namespace dk {

// ---------------------------------------------------------------------------
// RAII wrappers

// An open registry key, closed when the wrapper goes. Key paths, value
// names and values are UTF-8; a text that is not raises EConvertError.
class TRegKeyHandle {
public:
    TRegKeyHandle() = default;
    ~TRegKeyHandle() { Close(); }
    TRegKeyHandle(const TRegKeyHandle&) = delete;
    TRegKeyHandle& operator=(const TRegKeyHandle&) = delete;

    // Opens an existing key; false when it is missing or cannot be opened.
    bool Open(HKEY Root, const std::string& Path, REGSAM Access = KEY_READ);
    // Opens the key, creating it and its missing parents.
    bool Create(HKEY Root, const std::string& Path);
    void Close();

    HKEY Handle() const { return FKey; }
    // Writes a REG_SZ value; an empty Name is the key's default value.
    bool WriteString(const std::string& Name, const std::string& Value);
    // Reads a REG_SZ or REG_EXPAND_SZ value (not expanded). False when the
    // value is missing, has another type, or is not valid UTF-16 text.
    bool ReadString(const std::string& Name, std::string& Value) const;

private:
    HKEY FKey = nullptr;
};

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
// The server

class TComObjectFactory;

// The one server object of the module: it knows the module, its factories
// and the counts that decide whether the module may be unloaded.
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

    void AddFactory(TComObjectFactory* Factory) { FFactories.push_back(Factory); }

    // What the four exports of an in-process server return.
    HRESULT GetClassObject(REFCLSID ClassID, REFIID Iid, void** Object);
    HRESULT CanUnloadNow() const;
    HRESULT UpdateRegistry(bool Register);

private:
    friend TComServer& ComServer();
    TComServer() = default;

    volatile LONG FObjectCount = 0;
    volatile LONG FLockCount = 0;
    std::vector<TComObjectFactory*> FFactories;
};

// The module's server object.
TComServer& ComServer();

// ---------------------------------------------------------------------------
// Objects

// Base of a COM object implementing the interfaces First, Rest...: the
// reference count, QueryInterface over those interfaces (IUnknown is the
// first one), and the server's count of live objects. A new object holds
// one reference; it deletes itself when the last one is released.
template <class First, class... Rest>
class TComObject : public First, public Rest... {
public:
    TComObject(const TComObject&) = delete;
    TComObject& operator=(const TComObject&) = delete;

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
    TComObject() { ComServer().ObjectCreated(); }
    virtual ~TComObject() { ComServer().ObjectDestroyed(); }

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

// Makes a new T and returns its interface Iid.
template <class T>
HRESULT CreateComObject(REFIID Iid, void** Object)
{
    T* Obj = new (std::nothrow) T();
    if (!Obj) return E_OUTOFMEMORY;
    const HRESULT Result = Obj->QueryInterface(Iid, Object);
    Obj->Release();
    return Result;
}

// ---------------------------------------------------------------------------
// Class factories

// The class factory of one class. Factories are static objects of the
// module: they register themselves with the server when made and live as
// long as the module, so their reference count is not kept. Every
// CreateInstance makes a new object.
class TComObjectFactory : public IClassFactory {
public:
    using TCreateFunction = HRESULT (*)(REFIID Iid, void** Object);

    // ThreadingModel is the registry text ("Apartment", "Both", ...).
    TComObjectFactory(TComServer& Server, TCreateFunction Create, const CLSID& ClassID, std::string Description,
                      std::string ThreadingModel);
    virtual ~TComObjectFactory() = default;
    TComObjectFactory(const TComObjectFactory&) = delete;
    TComObjectFactory& operator=(const TComObjectFactory&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Iid, void** Object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* Outer, REFIID Iid, void** Object) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL DoLock) override;

    const CLSID& ClassID() const { return FClassID; }
    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hex.
    std::string ClassIDText() const;
    const std::string& Description() const { return FDescription; }
    TComServer& Server() const { return FServer; }

    // Writes (Register) or removes the class's registry entries: S_OK, or
    // E_FAIL when a key or value cannot be written. The standard entries are
    // those of RegisterClass and UnregisterClass; a factory with entries of
    // its own extends this.
    virtual HRESULT UpdateRegistry(bool Register);

protected:
    // HKCR\CLSID\{id} = description; its InprocServer32 = the module path
    // (short form when the path has a space) with ThreadingModel.
    bool RegisterClass();
    // Deletes InprocServer32 and then the class key; missing keys are fine.
    void UnregisterClass();

private:
    TComServer& FServer;
    TCreateFunction FCreate;
    CLSID FClassID;
    std::string FDescription;
    std::string FThreadingModel;
};

// The text of a GUID in braces with upper-case hex digits.
std::string GuidText(const GUID& Guid);

}  // namespace dk
