#include "shellext/ContextM.h"

#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <new>

#include "app/names.h"
#include "classlib/Encoding.h"
#include "classlib/Files.h"
#include "classlib/Handles.h"
#include "classlib/Registry.h"

namespace dk {

namespace {

const wchar_t MenuText[] = L"Encrypt to Dorva Kess...";
const char HelpText[] = "Encrypt files with Dorva Kess";
const wchar_t ExecuteErrorText[] = L"Error executing Dorva Kess encryptor.";
const wchar_t DirectoryErrorText[] = L"Error setting current directory";
// The entry on files of every type, and on folders.
const char* const HandlerKeys[] = {"*\\shellex\\ContextMenuHandlers\\DorvaKess",
                                   "Directory\\shellex\\ContextMenuHandlers\\DorvaKess"};
const char ApprovedKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";

// The longest command line the system starts: 32,767 characters with the
// terminator.
constexpr size_t MaxCommandLine = 32767 - 1;

void ShowError(HWND Owner, const wchar_t* Text) { MessageBoxW(Owner, Text, L"Error", MB_ICONERROR | MB_OK); }

bool IsSeparator(wchar_t C) { return C == L'\\' || C == L'/'; }

// The drive ("C:") or share ("\\server\share") a full path begins with.
std::wstring PathRoot(const std::wstring& Path)
{
    if (Path.size() >= 2 && Path[1] == L':') return Path.substr(0, 2);
    if (Path.size() >= 2 && IsSeparator(Path[0]) && IsSeparator(Path[1])) {
        size_t End = 2;
        for (int Part = 0; Part < 2 && End < Path.size(); ++Part) {
            while (End < Path.size() && !IsSeparator(Path[End])) ++End;
            if (Part == 0 && End < Path.size()) ++End;
        }
        return Path.substr(0, End);
    }
    return {};
}

// Path as the system would take it if Folder (a full path ending with a
// separator) were the current folder; the host's own is not consulted.
std::wstring AgainstFolder(const std::wstring& Folder, const std::wstring& Path)
{
    const bool Rooted = !Path.empty() && IsSeparator(Path[0]);
    if (Rooted && Path.size() >= 2 && IsSeparator(Path[1])) return Path;  // a share or a device path
    if (Rooted) return PathRoot(Folder) + Path;                           // the root of Folder's drive
    if (Path.size() >= 2 && Path[1] == L':') {
        if (Path.size() >= 3 && IsSeparator(Path[2])) return Path;
        // "X:name": relative to drive X's current folder, which is Folder
        // when Folder is on X; on another drive the system's own decides.
        const bool SameDrive =
            Folder.size() >= 2 && Folder[1] == L':' && std::towupper(Folder[0]) == std::towupper(Path[0]);
        return SameDrive ? Folder + Path.substr(2) : Path;
    }
    return Folder + Path;
}

// The folder of the first selected file, full and ending with a separator;
// "" when the name has no folder part or the folder is not there. The names
// stay as the shell gave them, valid UTF-16 or not: they only ever go back
// to the system.
std::wstring StartFolder(const wchar_t* FirstName)
{
    const std::wstring_view First = FirstName;
    const size_t NameAt = NameStart(First);
    if (NameAt == 0) return {};
    const std::wstring Folder = FullPathName(std::wstring(First.substr(0, NameAt)));
    if (Folder.empty()) return {};
    const DWORD Attributes = GetFileAttributesW(Folder.c_str());
    if (Attributes == INVALID_FILE_ATTRIBUTES || !(Attributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
    return Folder;
}

// The program's path for the command line, from the value "root" of the
// program's settings key; empty when the value is missing or empty. A
// relative root is taken against Folder, the folder the program starts in.
std::wstring ProgramPath(const std::wstring& Folder)
{
    TRegistry Settings(HKEY_CURRENT_USER);
    std::string Root;
    if (!Settings.OpenKeyReadOnly(SettingsKey) || !Settings.TryReadString(RootValue, Root) || Root.empty()) return {};
    const std::wstring Full = FullPathName(AgainstFolder(Folder, WideText(Root) + WideText(ProgramName)));
    if (Full.empty()) return {};
    const std::wstring Short = Full.find(L' ') == std::wstring::npos ? std::wstring() : ShortPathName(Full);
    return ProgramCommandPath(Full, Short);
}

// Starts the command line in Folder with the show command Show; false when
// the system could not start it.
bool StartProgram(std::wstring CommandLine, const std::wstring& Folder, int Show)
{
    STARTUPINFOW Startup = {};
    Startup.cb = sizeof Startup;
    Startup.dwFlags = STARTF_USESHOWWINDOW;
    Startup.wShowWindow = static_cast<WORD>(Show);
    PROCESS_INFORMATION Process = {};
    if (!CreateProcessW(nullptr, CommandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, Folder.c_str(), &Startup,
                        &Process))
        return false;
    // Nothing waits for the program: both handles go at once.
    const THandle Thread(Process.hThread), Program(Process.hProcess);
    return true;
}

bool IsNtFamily() { return (GetVersion() & 0x80000000u) == 0; }

}  // namespace

// ---------------------------------------------------------------------------
// TContextMenu

HRESULT STDMETHODCALLTYPE TContextMenu::Initialize(PCIDLIST_ABSOLUTE, IDataObject* DataObject, HKEY)
{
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
    // have nothing to start the program with. So is a name holding a double
    // quote, which no file name has: it would end its quotes on the command
    // line and pass what follows as arguments of its own.
    const UINT Count = DragQueryFileW(Drop, 0xFFFFFFFF, nullptr, 0);
    if (Count == 0 || Count > MaxFiles) return E_FAIL;
    for (UINT I = 0; I < Count; ++I) {
        const UINT Length = DragQueryFileW(Drop, I, nullptr, 0);
        if (Length == 0) return E_FAIL;
        if (Length >= NameSize) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    }

    wchar_t Name[NameSize];
    for (UINT I = 0; I < Count; ++I) {
        DragQueryFileW(Drop, I, Name, NameSize);
        if (std::wcschr(Name, L'"')) return E_FAIL;
    }

    for (UINT I = 0; I < Count; ++I) DragQueryFileW(Drop, I, FFileNames[I], NameSize);
    FFileCount = static_cast<int32_t>(Count);
    return Result;
}

HRESULT STDMETHODCALLTYPE TContextMenu::QueryContextMenu(HMENU Menu, UINT Index, UINT IdCmdFirst, UINT IdCmdLast,
                                                         UINT Flags)
{
    // Default-only, verbs-only and no-verbs menus get no entry, unless the
    // menu is Explorer's own.
    if ((Flags & 0xF) != 0 && (Flags & CMF_EXPLORE) == 0) return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0);
    // No identifier left for this handler.
    if (IdCmdFirst > IdCmdLast) return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0);
    if (!InsertMenuW(Menu, Index, MF_BYPOSITION | MF_STRING, IdCmdFirst, MenuText)) {
        const DWORD Error = GetLastError();
        return Error ? HRESULT_FROM_WIN32(Error) : E_FAIL;
    }
    return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 1);
}

HRESULT STDMETHODCALLTYPE TContextMenu::InvokeCommand(CMINVOKECOMMANDINFO* Info)
{
    if (!Info) return E_INVALIDARG;
    const UINT_PTR Verb = reinterpret_cast<UINT_PTR>(Info->lpVerb);
    if ((Verb >> 16) != 0) return E_FAIL;  // a verb given as text
    if (Verb != 0) return E_INVALIDARG;    // an offset of no entry of ours
    if (FFileCount <= 0) return E_FAIL;    // never initialised with files
    const HWND Owner = Info->hwnd;

    try {
        // The program starts in the folder of the first file. That folder
        // is handed to the new process; the host's own current folder,
        // shared by all its threads, is never changed.
        const std::wstring Folder = StartFolder(FFileNames[0]);
        if (Folder.empty()) {
            ShowError(Owner, DirectoryErrorText);
            return E_FAIL;
        }

        bool Started = false;
        std::wstring CommandLine = ProgramPath(Folder);
        if (!CommandLine.empty()) {
            for (int I = 0; I < FFileCount; ++I) {
                CommandLine += L" \"";
                CommandLine += FFileNames[I];
                CommandLine += L'"';
            }
            if (CommandLine.size() <= MaxCommandLine) Started = StartProgram(CommandLine, Folder, Info->nShow);
        }
        if (!Started) ShowError(Owner, ExecuteErrorText);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT STDMETHODCALLTYPE TContextMenu::GetCommandString(UINT_PTR IdCmd, UINT Type, UINT*, CHAR* Name, UINT BufferSize)
{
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
// The server's classes

namespace {

// The handler's own entries beyond the standard class entries: the handler
// keys for all files and for folders, and the approval of the extension.
// Removing takes the handler keys; the approval and the parent keys stay.
bool UpdateHandlerEntries(const TComClass& Class, bool Register)
{
    const std::string Id = GuidText(Class.ClassID);
    TRegistry Classes(HKEY_CLASSES_ROOT);
    if (!Register) {
        for (const char* Key : HandlerKeys) Classes.DeleteKey(Key);
        return true;
    }
    for (const char* Key : HandlerKeys) {
        if (!Classes.OpenKey(Key, true)) return false;
        Classes.WriteString("", Id);
    }
    if (IsNtFamily()) {
        TRegistry Machine(HKEY_LOCAL_MACHINE);
        if (!Machine.OpenKey(ApprovedKey, true)) return false;
        Machine.WriteString(Id, Class.Description);
    }
    return true;
}

constexpr TComClass Classes[] = {
    {CLSID_DorvaKessContextMenu, &CreateComObject<TContextMenu>, HelpText, "Apartment", &UpdateHandlerEntries},
};

}  // namespace

}  // namespace dk

// ---------------------------------------------------------------------------
// The exports of the in-process server

STDAPI DllGetClassObject(REFCLSID ClassID, REFIID Iid, LPVOID* Object)
{
    return dk::ComServer().GetClassObject(dk::Classes, ClassID, Iid, Object);
}

STDAPI DllCanUnloadNow() { return dk::ComServer().CanUnloadNow(); }

STDAPI DllRegisterServer() { return dk::ComServer().UpdateRegistry(dk::Classes, true); }

STDAPI DllUnregisterServer() { return dk::ComServer().UpdateRegistry(dk::Classes, false); }
