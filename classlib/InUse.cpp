#include "classlib/InUse.h"

#ifdef _WIN32

#include <windows.h>
#include <restartmanager.h>

#include <vector>

#include "classlib/Encoding.h"
#include "classlib/Files.h"

namespace dk {

namespace {

// The Restart Manager, loaded when first asked: most runs never need it,
// and the shell extension must not carry its import into Explorer.
// A function of a loaded module as its real type; through void (*)() so
// that the compiler takes the cast from FARPROC as intended.
template <class F>
void Load(F& Function, HMODULE Library, const char* Name)
{
    Function = reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(Library, Name)));
}

struct TRestartManager {
    decltype(&RmStartSession) Start = nullptr;
    decltype(&RmRegisterResources) Register = nullptr;
    decltype(&RmGetList) List = nullptr;
    decltype(&RmEndSession) End = nullptr;

    TRestartManager()
    {
        const HMODULE Library = LoadLibraryW(L"rstrtmgr.dll");
        if (!Library) return;
        Load(Start, Library, "RmStartSession");
        Load(Register, Library, "RmRegisterResources");
        Load(List, Library, "RmGetList");
        Load(End, Library, "RmEndSession");
    }
    bool Usable() const { return Start && Register && List && End; }
};

}  // namespace

std::string ProgramsUsing(const std::string& Path)
{
    static const TRestartManager Rm;
    if (!Rm.Usable()) return {};
    const DWORD Error = GetLastError();  // the caller's reason stays
    DWORD Session = 0;
    WCHAR Key[CCH_RM_SESSION_KEY + 1] = {};
    if (Rm.Start(&Session, 0, Key) != ERROR_SUCCESS) {
        SetLastError(Error);
        return {};
    }
    std::string Names;
    try {
        const std::wstring Wide = SystemPath(Path);
        LPCWSTR Files[] = {Wide.c_str()};
        if (Rm.Register(Session, 1, Files, 0, nullptr, 0, nullptr) == ERROR_SUCCESS) {
            std::vector<RM_PROCESS_INFO> Found(4);
            for (int Try = 0; Try < 3; ++Try) {
                UINT Needed = 0, Count = UINT(Found.size());
                DWORD Reasons = 0;
                const DWORD Result = Rm.List(Session, &Needed, &Count, Found.data(), &Reasons);
                if (Result == ERROR_MORE_DATA) {
                    Found.resize(Needed + 1);
                    continue;
                }
                if (Result == ERROR_SUCCESS)
                    for (UINT i = 0; i < Count; ++i) {
                        const std::string Name = Utf8Text(Found[i].strAppName);
                        if (Name.empty() || Names.find(Name) != std::string::npos) continue;
                        if (!Names.empty()) Names += ", ";
                        Names += Name;
                    }
                break;
            }
        }
    } catch (const EConvertError&) {
    }
    Rm.End(Session);
    SetLastError(Error);
    return Names;
}

}  // namespace dk

#endif
