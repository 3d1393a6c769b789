#include "classlib/ComServer.h"

namespace dk {

// ---------------------------------------------------------------------------
// TRegKeyHandle

bool TRegKeyHandle::Open(HKEY Root, const std::string& Path, REGSAM Access) {
    Close();
    return RegOpenKeyExA(Root, Path.c_str(), 0, Access, &FKey) == ERROR_SUCCESS;
}

bool TRegKeyHandle::Create(HKEY Root, const std::string& Path) {
    Close();
    return RegCreateKeyExA(Root, Path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                           KEY_READ | KEY_WRITE, nullptr, &FKey, nullptr) == ERROR_SUCCESS;
}

void TRegKeyHandle::Close() {
    if (FKey) RegCloseKey(FKey);
    FKey = nullptr;
}

bool TRegKeyHandle::WriteString(const std::string& Name, const std::string& Value) {
    return RegSetValueExA(FKey, Name.empty() ? nullptr : Name.c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(Value.c_str()),
                          static_cast<DWORD>(Value.size() + 1)) == ERROR_SUCCESS;
}

bool TRegKeyHandle::ReadString(const std::string& Name, std::string& Value) const {
    const char* ValueName = Name.empty() ? nullptr : Name.c_str();
    for (int Attempt = 0; Attempt < 4; ++Attempt) {
        DWORD Type = 0, Size = 0;
        if (RegQueryValueExA(FKey, ValueName, nullptr, &Type, nullptr, &Size) != ERROR_SUCCESS)
            return false;
        if (Type != REG_SZ && Type != REG_EXPAND_SZ) return false;
        std::string Data(Size + 1, '\0');
        DWORD Got = Size;
        const LONG Status = RegQueryValueExA(FKey, ValueName, nullptr, &Type,
                                             reinterpret_cast<BYTE*>(Data.data()), &Got);
        if (Status == ERROR_MORE_DATA) continue;  // grew in between
        if (Status != ERROR_SUCCESS || (Type != REG_SZ && Type != REG_EXPAND_SZ)) return false;
        // The stored data need not end with a terminator, or may hold several.
        Data.resize(Got);
        Value.assign(Data.c_str());
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Helpers

std::string GuidText(const GUID& Guid) {
    wchar_t Wide[40];
    if (StringFromGUID2(Guid, Wide, 40) == 0) return {};
    // Hex digits, braces and dashes: plain ASCII.
    std::string Text;
    for (const wchar_t* P = Wide; *P; ++P) Text += static_cast<char>(*P);
    return Text;
}

std::string ShortPathName(const std::string& Path) {
    const DWORD Needed = GetShortPathNameA(Path.c_str(), nullptr, 0);
    if (Needed == 0) return {};
    std::string Short(Needed, '\0');
    const DWORD Length = GetShortPathNameA(Path.c_str(), Short.data(), Needed);
    if (Length == 0 || Length >= Needed) return {};
    Short.resize(Length);
    return Short;
}

// ---------------------------------------------------------------------------
// TComServer

TComServer& ComServer() {
    static TComServer Server;
    return Server;
}

HMODULE TComServer::Module() const {
    // The module this code is linked into, whether a DLL or an executable.
    HMODULE Handle = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&ComServer), &Handle);
    return Handle;
}

std::string TComServer::ModuleFileName() const {
    std::string Path(MAX_PATH, '\0');
    for (;;) {
        const DWORD Length = GetModuleFileNameA(Module(), Path.data(), static_cast<DWORD>(Path.size()));
        if (Length == 0) return {};
        if (Length < Path.size()) {
            Path.resize(Length);
            return Path;
        }
        Path.resize(Path.size() * 2);
    }
}

HRESULT TComServer::GetClassObject(REFCLSID ClassID, REFIID Iid, void** Object) {
    if (!Object) return E_POINTER;
    *Object = nullptr;
    for (TComObjectFactory* Factory : FFactories)
        if (IsEqualCLSID(Factory->ClassID(), ClassID)) return Factory->QueryInterface(Iid, Object);
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT TComServer::CanUnloadNow() const {
    return FObjectCount == 0 && FLockCount == 0 ? S_OK : S_FALSE;
}

HRESULT TComServer::UpdateRegistry(bool Register) {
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
    : FServer(Server),
      FCreate(Create),
      FClassID(ClassID),
      FDescription(std::move(Description)),
      FThreadingModel(std::move(ThreadingModel)) {
    FServer.AddFactory(this);
}

HRESULT STDMETHODCALLTYPE TComObjectFactory::QueryInterface(REFIID Iid, void** Object) {
    if (!Object) return E_POINTER;
    *Object = nullptr;
    if (!IsEqualIID(Iid, IID_IUnknown) && !IsEqualIID(Iid, IID_IClassFactory)) return E_NOINTERFACE;
    *Object = static_cast<IClassFactory*>(this);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TComObjectFactory::CreateInstance(IUnknown* Outer, REFIID Iid, void** Object) {
    if (!Object) return E_POINTER;
    *Object = nullptr;
    if (Outer) return CLASS_E_NOAGGREGATION;
    return FCreate(Iid, Object);
}

HRESULT STDMETHODCALLTYPE TComObjectFactory::LockServer(BOOL DoLock) {
    FServer.Lock(DoLock != FALSE);
    return S_OK;
}

std::string TComObjectFactory::ClassIDText() const { return GuidText(FClassID); }

HRESULT TComObjectFactory::UpdateRegistry(bool Register) {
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

bool TComObjectFactory::RegisterClass() {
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

void TComObjectFactory::UnregisterClass() {
    const std::string ClassKey = "CLSID\\" + ClassIDText();
    RegDeleteKeyA(HKEY_CLASSES_ROOT, (ClassKey + "\\InprocServer32").c_str());
    RegDeleteKeyA(HKEY_CLASSES_ROOT, ClassKey.c_str());
}

}  // namespace dk
