// The Explorer context-menu handler: one entry, "Encrypt to Dorva Kess...",
// on files of every type and on folders, which starts dkess.exe with the
// selected files and folders.
// The library is an in-process COM server with this one class. Names go
// from the shell to the started program in the wide API only.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <cstdint>
#include <string>

#include "classlib/ComServer.h"
#include "shellext/ContextMenuClass.h"

namespace dk {

// The program's path as it begins a command line. A path without spaces
// goes in bare; one with spaces goes in its short form when that has none;
// otherwise it is quoted, because a bare path with spaces would make the
// system try "C:\Program.exe" and the like first.
inline std::wstring ProgramCommandPath(const std::wstring& FullPath, const std::wstring& ShortPath)
{
    if (FullPath.find(L' ') == std::wstring::npos) return FullPath;
    if (!ShortPath.empty() && ShortPath.find(L' ') == std::wstring::npos) return ShortPath;
    return L"\"" + FullPath + L"\"";
}

class TContextMenu final : public TComObject<IContextMenu, IShellExtInit> {
public:
    static constexpr int MaxFiles = 129;
    static constexpr int NameSize = 261;  // 260 UTF-16 units and the terminator

    TContextMenu() = default;

    // IShellExtInit
    HRESULT STDMETHODCALLTYPE Initialize(PCIDLIST_ABSOLUTE Folder, IDataObject* DataObject, HKEY ProgIDKey) override;
    // IContextMenu
    HRESULT STDMETHODCALLTYPE QueryContextMenu(HMENU Menu, UINT Index, UINT IdCmdFirst, UINT IdCmdLast,
                                               UINT Flags) override;
    HRESULT STDMETHODCALLTYPE InvokeCommand(CMINVOKECOMMANDINFO* Info) override;
    HRESULT STDMETHODCALLTYPE GetCommandString(UINT_PTR IdCmd, UINT Type, UINT* Reserved, CHAR* Name,
                                               UINT BufferSize) override;

private:
    // The selected files' full paths as the shell gave them: wide, so that
    // no name is ever replaced by a look-alike in the system code page.
    wchar_t FFileNames[MaxFiles][NameSize] = {};
    int32_t FFileCount = 0;
};

}  // namespace dk
