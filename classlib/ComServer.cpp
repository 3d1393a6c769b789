#include "classlib/ComServer.h"

#include "classlib/Encoding.h"
#include "classlib/Files.h"
#include "classlib/Registry.h"

namespace dk {

namespace {

// The class object of one class of the table: every CreateInstance makes a
// new object. Its reference count is its own; it does not hold the module,
// which a client that keeps a class object keeps loaded by LockServer.
class TClassFactory final : public TComUnknown<IClassFactory> {
public:
    explicit TClassFactory(const TComClass& Class) : FClass(Class) {}

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* Outer, REFIID Iid, void** Object) override
    {
        if (!Object) return E_POINTER;
        *Object = nullptr;
        if (Outer) return CLASS_E_NOAGGREGATION;
        return FClass.Create(Iid, Object);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL DoLock) override
    {
        ComServer().Lock(DoLock != FALSE);
        return S_OK;
    }

private:
    const TComClass& FClass;
};

std::string ClassKey(const TComClass& Class) { return "CLSID\\" + GuidText(Class.ClassID); }

// HKCR\CLSID\{id} = description; its InprocServer32 = the module path
// (short form when the path has a space) with the threading model.
bool RegisterClassEntries(const TComClass& Class)
{
    TRegistry Classes(HKEY_CLASSES_ROOT);
    if (!Classes.OpenKey(ClassKey(Class), true)) return false;
    Classes.WriteString("", Class.Description);

    // COM loads the module by this path; the short form keeps spaces out of
    // it for hosts that treat it as a command line.
    std::string Path = ComServer().ModuleFileName();
    if (Path.empty()) return false;
    if (Path.find(' ') != std::string::npos) {
        const std::string Short = ShortPathName(Path);
        if (!Short.empty() && Short.find(' ') == std::string::npos) Path = Short;
    }
    if (!Classes.OpenKey(ClassKey(Class) + "\\InprocServer32", true)) return false;
    Classes.WriteString("", Path);
    Classes.WriteString("ThreadingModel", Class.ThreadingModel);
    return true;
}

// Deletes InprocServer32 and then the class key; missing keys are fine.
void UnregisterClassEntries(const TComClass& Class)
{
    TRegistry Classes(HKEY_CLASSES_ROOT);
    Classes.DeleteKey(ClassKey(Class) + "\\InprocServer32");
    Classes.DeleteKey(ClassKey(Class));
}

HRESULT UpdateClassRegistry(const TComClass& Class, bool Register)
{
    try {
        if (GuidText(Class.ClassID).empty()) return E_FAIL;
        if (!Register) {
            if (Class.RegisterMore) Class.RegisterMore(Class, false);
            UnregisterClassEntries(Class);
            return S_OK;
        }
        if (!RegisterClassEntries(Class)) return E_FAIL;
        if (Class.RegisterMore && !Class.RegisterMore(Class, true)) return E_FAIL;
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Identifiers

std::string GuidText(const GUID& Guid)
{
    wchar_t Wide[40];
    if (StringFromGUID2(Guid, Wide, 40) == 0) return {};
    // Hex digits, braces and dashes: plain ASCII.
    return Utf8Text(Wide);
}

// ---------------------------------------------------------------------------
// TComServer

TComServer& ComServer()
{
    static TComServer Server;
    return Server;
}

HMODULE TComServer::Module() const
{
    // The module this code is linked into, whether a DLL or an executable.
    HMODULE Handle = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ComServer), &Handle);
    return Handle;
}

std::string TComServer::ModuleFileName() const
{
    const HMODULE Handle = Module();
    return Handle ? dk::ModuleFileName(Handle) : std::string();
}

HRESULT TComServer::GetClassObject(std::span<const TComClass> Classes, REFCLSID ClassID, REFIID Iid, void** Object)
{
    if (!Object) return E_POINTER;
    *Object = nullptr;
    for (const TComClass& Class : Classes)
        if (IsEqualCLSID(Class.ClassID, ClassID)) return HandOut(new (std::nothrow) TClassFactory(Class), Iid, Object);
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT TComServer::CanUnloadNow() const { return FObjectCount == 0 && FLockCount == 0 ? S_OK : S_FALSE; }

HRESULT TComServer::UpdateRegistry(std::span<const TComClass> Classes, bool Register)
{
    for (const TComClass& Class : Classes) {
        const HRESULT Result = UpdateClassRegistry(Class, Register);
        if (FAILED(Result)) return Result;
    }
    return S_OK;
}

}  // namespace dk
