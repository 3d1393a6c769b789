// The files chosen in Explorer, as its context-menu handlers get them, and
// Explorer's part in choosing a handler's menu entry.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "classlib/Encoding.h"
#include "classlib/Handles.h"

namespace dk::e2e {

// A selection as the shell hands it to a context-menu handler: a drop list
// of wide names.
class TSelection final : public IDataObject {
public:
    explicit TSelection(std::vector<std::string> Names) : FNames(std::move(Names)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Iid, void** Object) override
    {
        *Object = nullptr;
        if (!IsEqualIID(Iid, IID_IUnknown) && !IsEqualIID(Iid, IID_IDataObject)) return E_NOINTERFACE;
        *Object = static_cast<IDataObject*>(this);
        return S_OK;
    }
    // Lives on the test's stack.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* Format, STGMEDIUM* Medium) override
    {
        if (Format->cfFormat != CF_HDROP || !(Format->tymed & TYMED_HGLOBAL)) return DV_E_FORMATETC;
        std::wstring Names;
        for (const auto& Name : FNames) Names += WideText(Name) + L'\0';
        Names += L'\0';
        const size_t Bytes = Names.size() * sizeof(wchar_t);
        HGLOBAL Memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + Bytes);
        if (!Memory) return E_OUTOFMEMORY;
        auto* Drop = static_cast<DROPFILES*>(GlobalLock(Memory));
        Drop->pFiles = sizeof(DROPFILES);
        Drop->fWide = TRUE;
        std::memcpy(Drop + 1, Names.data(), Bytes);
        GlobalUnlock(Memory);
        Medium->tymed = TYMED_HGLOBAL;
        Medium->hGlobal = Memory;
        Medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override
    {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    std::vector<std::string> FNames;
};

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
        TSelection Selection(Paths);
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
