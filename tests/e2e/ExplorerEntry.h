// Explorer's part in choosing a context-menu handler's entry for files.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "FakeDataObject.h"
#include "classlib/Encoding.h"
#include "classlib/Handles.h"

namespace dk::e2e {

// Does what Explorer does with the context-menu handler Class of the
// library at Library: makes the handler through the library's class object,
// gives it the selection, asks for its menu entry and chooses it. Returns
// what went wrong ("" when nothing did); Entry gets the entry's text. The
// calling thread has COM initialised.
inline std::string ChooseExplorerEntry(const std::string& Library, const CLSID& Class,
                                       const std::vector<std::string>& Paths, std::string& Entry)
{
    const HMODULE Dll = LoadLibraryW(WideText(Library).c_str());
    if (!Dll) return "cannot load " + Library;
    struct TFree {
        HMODULE Dll;
        ~TFree() { FreeLibrary(Dll); }
    } Free{Dll};
    const auto GetClassObject = reinterpret_cast<HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**)>(
        reinterpret_cast<void*>(GetProcAddress(Dll, "DllGetClassObject")));
    if (!GetClassObject) return "no DllGetClassObject in " + Library;

    TComPtr<IContextMenu> Menu;
    {
        TComPtr<IClassFactory> Factory;
        TComPtr<IShellExtInit> Init;
        test::TFakeDataObject Selection(Paths);
        if (GetClassObject(Class, IID_IClassFactory, Factory.PutVoid()) != S_OK) return "no class object";
        if (Factory->CreateInstance(nullptr, IID_IShellExtInit, Init.PutVoid()) != S_OK) return "no handler";
        if (Init->Initialize(nullptr, &Selection, nullptr) != S_OK) return "Initialize failed";
        if (Init->QueryInterface(IID_IContextMenu, Menu.PutVoid()) != S_OK) return "no IContextMenu";
    }
    HMENU Popup = CreatePopupMenu();
    const HRESULT Added = Menu->QueryContextMenu(Popup, 0, 1, 10, CMF_NORMAL);
    wchar_t Text[64] = {};
    GetMenuStringW(Popup, 0, Text, 64, MF_BYPOSITION);
    DestroyMenu(Popup);
    Entry = Utf8Text(Text);
    if (HRESULT_CODE(Added) != 1) return "QueryContextMenu added " + std::to_string(HRESULT_CODE(Added)) + " entries";

    CMINVOKECOMMANDINFO Invoke{};
    Invoke.cbSize = sizeof Invoke;
    Invoke.lpVerb = MAKEINTRESOURCEA(0);
    Invoke.nShow = SW_SHOWNORMAL;
    if (Menu->InvokeCommand(&Invoke) != S_OK) return "InvokeCommand failed";
    return {};
}

}  // namespace dk::e2e
