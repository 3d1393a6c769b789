#include "classlib/ComServer.h"

#include "classlib/Encoding.h"
#include "classlib/Files.h"

namespace dk {

// ---------------------------------------------------------------------------
// TRegKeyHandle

bool TRegKeyHandle::Open(HKEY Root, const std::string& Path, REGSAM Access)
{
    Close();
    return RegOpenKeyExW(Root, WideText(Path).c_str(), 0, Access, &FKey) == ERROR_SUCCESS;
}

bool TRegKeyHandle::Create(HKEY Root, const std::string& Path)
{
    Close();
    return RegCreateKeyExW(Root, WideText(Path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                           nullptr, &FKey, nullptr) == ERROR_SUCCESS;
}

void TRegKeyHandle::Close()
{
    if (FKey) RegCloseKey(FKey);
    FKey = nullptr;
}

bool TRegKeyHandle::WriteString(const std::string& Name, const std::string& Value)
{
    const std::wstring WideName = WideText(Name), WideValue = WideText(Value);
    return RegSetValueExW(FKey, Name.empty() ? nullptr : WideName.c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(WideValue.c_str()),
                          static_cast<DWORD>((WideValue.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool TRegKeyHandle::ReadString(const std::string& Name, std::string& Value) const
{
    const std::wstring WideName = WideText(Name);
    const wchar_t* ValueName = Name.empty() ? nullptr : WideName.c_str();
    for (int Attempt = 0; Attempt < 4; ++Attempt) {
        DWORD Type = 0, Size = 0;
        if (RegQueryValueExW(FKey, ValueName, nullptr, &Type, nullptr, &Size) != ERROR_SUCCESS) return false;
        if (Type != REG_SZ && Type != REG_EXPAND_SZ) return false;
        // Room for an odd byte and a terminator the stored data may lack.
        std::wstring Data(Size / sizeof(wchar_t) + 2, L'\0');
        DWORD Got = Size;
        const LONG Status =
            RegQueryValueExW(FKey, ValueName, nullptr, &Type, reinterpret_cast<BYTE*>(Data.data()), &Got);
        if (Status == ERROR_MORE_DATA) continue;  // grew in between
        if (Status != ERROR_SUCCESS || (Type != REG_SZ && Type != REG_EXPAND_SZ)) return false;
        // The stored data need not end with a terminator, or may hold several.
        Data.resize(Got / sizeof(wchar_t));
        try {
            Value = Utf8Text(Data.c_str());
        } catch (const EConvertError&) {
            return false;
        }
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Helpers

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

HRESULT TComServer::GetClassObject(REFCLSID ClassID, REFIID Iid, void** Object)
{
    if (!Object) return E_POINTER;
    *Object = nullptr;
    for (TComObjectFactory* Factory : FFactories)
        if (IsEqualCLSID(Factory->ClassID(), ClassID)) return Factory->QueryInterface(Iid, Object);
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT TComServer::CanUnloadNow() const { return FObjectCount == 0 && FLockCount == 0 ? S_OK : S_FALSE; }

HRESULT TComServer::UpdateRegistry(bool Register)
{
    for (TComObjectFactory* Factory : FFactories) {
        const HRESULT Result = Factory->UpdateRegistry(Register);
        if (FAILED(Result)) return Result;
    }
    return S_OK;
}

// ---------------------------------------------------------------------------
// TComObjectFactory

TComObjectFactory::TComObjectFactory(TComServer& Server, TCreateFunction Create, const CLSID& ClassID,
                                     std::string Description, std::string ThreadingModel)
    : FServer(Server), FCreate(Create), FClassID(ClassID), FDescription(std::move(Description)),
      FThreadingModel(std::move(ThreadingModel))
{
    FServer.AddFactory(this);
}

HRESULT STDMETHODCALLTYPE TComObjectFactory::QueryInterface(REFIID Iid, void** Object)
{
    if (!Object) return E_POINTER;
    *Object = nullptr;
    if (!IsEqualIID(Iid, IID_IUnknown) && !IsEqualIID(Iid, IID_IClassFactory)) return E_NOINTERFACE;
    *Object = static_cast<IClassFactory*>(this);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TComObjectFactory::CreateInstance(IUnknown* Outer, REFIID Iid, void** Object)
{
    if (!Object) return E_POINTER;
    *Object = nullptr;
    if (Outer) return CLASS_E_NOAGGREGATION;
    return FCreate(Iid, Object);
}

HRESULT STDMETHODCALLTYPE TComObjectFactory::LockServer(BOOL DoLock)
{
    FServer.Lock(DoLock != FALSE);
    return S_OK;
}

std::string TComObjectFactory::ClassIDText() const { return GuidText(FClassID); }

HRESULT TComObjectFactory::UpdateRegistry(bool Register)
{
    try {
        if (!Register) {
            UnregisterClass();
            return S_OK;
        }
        return RegisterClass() ? S_OK : E_FAIL;
    } catch (...) {
        return E_FAIL;
    }
}

bool TComObjectFactory::RegisterClass()
{
    const std::string ClassKey = "CLSID\\" + ClassIDText();
    TRegKeyHandle Key;
    if (!Key.Create(HKEY_CLASSES_ROOT, ClassKey) || !Key.WriteString("", FDescription)) return false;

    // COM loads the module by this path; the short form keeps spaces out of
    // it for hosts that treat it as a command line.
    std::string Path = FServer.ModuleFileName();
    if (Path.empty()) return false;
    if (Path.find(' ') != std::string::npos) {
        const std::string Short = ShortPathName(Path);
        if (!Short.empty() && Short.find(' ') == std::string::npos) Path = Short;
    }
    TRegKeyHandle Server;
    return Server.Create(HKEY_CLASSES_ROOT, ClassKey + "\\InprocServer32") && Server.WriteString("", Path) &&
           Server.WriteString("ThreadingModel", FThreadingModel);
}

void TComObjectFactory::UnregisterClass()
{
    const std::string ClassKey = "CLSID\\" + ClassIDText();
    RegDeleteKeyW(HKEY_CLASSES_ROOT, WideText(ClassKey + "\\InprocServer32").c_str());
    RegDeleteKeyW(HKEY_CLASSES_ROOT, WideText(ClassKey).c_str());
}

}  // namespace dk
