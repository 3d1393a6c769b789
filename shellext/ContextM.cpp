#include "shellext/ContextM.h"

#include <shellapi.h>

#include <algorithm>
#include <cstring>

namespace dk {

namespace {

const char MenuText[] = "Encrypt to Dorva Kess...";
const char HelpText[] = "Encrypt files with Dorva Kess";
const char ExecuteErrorText[] = "Error executing Dorva Kess encryptor.";
const char DirectoryErrorText[] = "Error setting current directory";
const char SettingsKey[] = "SOFTWARE\\Quorvane\\DorvaKess\\Settings";
const char HandlerKey[] = "*\\shellex\\ContextMenuHandlers\\DorvaKess";
const char ApprovedKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";

// The longest command line the system starts: 32,767 characters with the
// terminator.
constexpr size_t MaxCommandLine = 32767 - 1;

void ShowError(HWND Owner, const char* Text) {
    MessageBoxA(Owner, Text, "Error", MB_ICONERROR | MB_OK);
}

// Remembers the process's current directory and puts it back when it goes.
class TCurrentDirectory {
public:
    TCurrentDirectory() {
        const DWORD Needed = GetCurrentDirectoryA(0, nullptr);
        if (Needed == 0) return;
        FPath.assign(Needed, '\0');
        const DWORD Length = GetCurrentDirectoryA(Needed, FPath.data());
        FSaved = Length != 0 && Length < Needed;
        FPath.resize(FSaved ? Length : 0);
    }
    ~TCurrentDirectory() { Restore(); }
    TCurrentDirectory(const TCurrentDirectory&) = delete;
    TCurrentDirectory& operator=(const TCurrentDirectory&) = delete;

    bool Saved() const { return FSaved; }
    void Restore() {
        if (FSaved) SetCurrentDirectoryA(FPath.c_str());
        FSaved = false;
    }

private:
    std::string FPath;
    bool FSaved = false;
};

// The program's path for the command line, from the value "Root" of the
// program's settings key; empty when the value is missing or empty. A
// relative root is taken against the current directory.
std::string ProgramPath() {
    TRegKeyHandle Key;
    std::string Root;
    if (!Key.Open(HKEY_CURRENT_USER, SettingsKey, KEY_READ) || !Key.ReadString("Root", Root) || Root.empty())
        return {};
    const std::string Path = Root + "dkess.exe";
    const DWORD Needed = GetFullPathNameA(Path.c_str(), 0, nullptr, nullptr);
    if (Needed == 0) return {};
    std::string Full(Needed, '\0');
    const DWORD Length = GetFullPathNameA(Path.c_str(), Needed, Full.data(), nullptr);
    if (Length == 0 || Length >= Needed) return {};
    Full.resize(Length);
    const std::string Short = Full.find(' ') == std::string::npos ? std::string() : ShortPathName(Full);
    return ProgramCommandPath(Full, Short);
}

bool IsNtFamily() { return (GetVersion() & 0x80000000u) == 0; }

}  // namespace

// ---------------------------------------------------------------------------
// TContextMenu

HRESULT STDMETHODCALLTYPE TContextMenu::Initialize(PCIDLIST_ABSOLUTE, IDataObject* DataObject, HKEY) {
    if (!DataObject) return E_INVALIDARG;
    FORMATETC Format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    TStgMedium Medium;
    const HRESULT Result = DataObject->GetData(&Format, &Medium);
    if (FAILED(Result)) return Result;
    if (Medium.tymed != TYMED_HGLOBAL || !Medium.hGlobal) return DV_E_TYMED;
    const HDROP Drop = static_cast<HDROP>(Medium.hGlobal);

    // A selection the handler cannot pass on whole is declined, and the
    // names of an earlier selection stay: more names than the array holds,
    // or a name longer than an entry (cut short, it could name another
    // file). No names, or an empty one, are declined too: the entry would
    // have nothing to start the program with.
    const UINT Count = DragQueryFileA(Drop, 0xFFFFFFFF, nullptr, 0);
    if (Count == 0 || Count > MaxFiles) return E_FAIL;
    for (UINT I = 0; I < Count; ++I) {
        const UINT Length = DragQueryFileA(Drop, I, nullptr, 0);
        if (Length == 0) return E_FAIL;
        if (Length >= NameSize) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    }

    for (UINT I = 0; I < Count; ++I) DragQueryFileA(Drop, I, FFileNames[I], NameSize);
    FFileCount = static_cast<int32_t>(Count);
    return Result;
}

HRESULT STDMETHODCALLTYPE TContextMenu::QueryContextMenu(HMENU Menu, UINT Index, UINT IdCmdFirst,
                                                         UINT IdCmdLast, UINT Flags) {
    // Default-only, verbs-only and no-verbs menus get no entry, unless the
    // menu is Explorer's own.
    if ((Flags & 0xF) != 0 && (Flags & CMF_EXPLORE) == 0) return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0);
    // No identifier left for this handler.
    if (IdCmdFirst > IdCmdLast) return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0);
    if (!InsertMenuA(Menu, Index, MF_BYPOSITION | MF_STRING, IdCmdFirst, MenuText)) {
        const DWORD Error = GetLastError();
        return Error ? HRESULT_FROM_WIN32(Error) : E_FAIL;
    }
    return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 1);
}

HRESULT STDMETHODCALLTYPE TContextMenu::InvokeCommand(CMINVOKECOMMANDINFO* Info) {
    if (!Info) return E_INVALIDARG;
    const UINT_PTR Verb = reinterpret_cast<UINT_PTR>(Info->lpVerb);
    if ((Verb >> 16) != 0) return E_FAIL;  // a verb given as text
    if (Verb != 0) return E_INVALIDARG;    // an offset of no entry of ours
    if (FFileCount <= 0) return E_FAIL;    // never initialised with files
    const HWND Owner = Info->hwnd;

    try {
        bool Started = false;
        {
            TCurrentDirectory Previous;
            if (!Previous.Saved()) return E_FAIL;

            // The program starts in the folder of the first file.
            const std::string First = FFileNames[0];
            const size_t Separator = First.find_last_of("\\/");
            if (Separator == std::string::npos ||
                !SetCurrentDirectoryA(First.substr(0, Separator + 1).c_str())) {
                Previous.Restore();
                ShowError(Owner, DirectoryErrorText);
                return E_FAIL;
            }

            std::string CommandLine = ProgramPath();
            if (!CommandLine.empty()) {
                for (int I = 0; I < FFileCount; ++I) {
                    CommandLine += " \"";
                    CommandLine += FFileNames[I];
                    CommandLine += '"';
                }
                if (CommandLine.size() <= MaxCommandLine)
                    Started = WinExec(CommandLine.c_str(), static_cast<UINT>(Info->nShow)) >= 32;
            }
        }
        // The directory is back before the box waits for the user.
        if (!Started) ShowError(Owner, ExecuteErrorText);
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT STDMETHODCALLTYPE TContextMenu::GetCommandString(UINT_PTR IdCmd, UINT Type, UINT*, CHAR* Name,
                                                         UINT BufferSize) {
    if (IdCmd != 0) return E_INVALIDARG;
    if (Type == GCS_HELPTEXTA) {
        if (!Name || BufferSize == 0) return E_INVALIDARG;
        const size_t Length = std::min<size_t>(sizeof(HelpText) - 1, BufferSize - 1);
        std::memcpy(Name, HelpText, Length);
        Name[Length] = '\0';
    }
    return S_OK;
}

// ---------------------------------------------------------------------------
// TContextMenuFactory

TContextMenuFactory::TContextMenuFactory()
    : TComObjectFactory(ComServer(), &CreateComObject<TContextMenu>, CLSID_DorvaKessContextMenu, HelpText,
                        "Apartment") {}

HRESULT TContextMenuFactory::UpdateRegistry(bool Register) {
    try {
        const std::string Id = ClassIDText();
        if (Id.empty()) return E_FAIL;
        if (!Register) {
            // The approval and the parent keys stay.
            RegDeleteKeyA(HKEY_CLASSES_ROOT, HandlerKey);
            UnregisterClass();
            return S_OK;
        }
        if (!RegisterClass()) return E_FAIL;
        TRegKeyHandle Handler;
        if (!Handler.Create(HKEY_CLASSES_ROOT, HandlerKey) || !Handler.WriteString("", Id)) return E_FAIL;
        if (IsNtFamily()) {
            TRegKeyHandle Approved;
            if (!Approved.Create(HKEY_LOCAL_MACHINE, ApprovedKey) || !Approved.WriteString(Id, Description()))
                return E_FAIL;
        }
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

namespace {
TContextMenuFactory ContextMenuFactory;
}

}  // namespace dk

// ---------------------------------------------------------------------------
// The exports of the in-process server

STDAPI DllGetClassObject(REFCLSID ClassID, REFIID Iid, LPVOID* Object) {
    return dk::ComServer().GetClassObject(ClassID, Iid, Object);
}

STDAPI DllCanUnloadNow() { return dk::ComServer().CanUnloadNow(); }

STDAPI DllRegisterServer() { return dk::ComServer().UpdateRegistry(true); }

STDAPI DllUnregisterServer() { return dk::ComServer().UpdateRegistry(false); }
