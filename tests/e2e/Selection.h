// The files chosen in Explorer, as its context-menu handlers get them.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "classlib/Encoding.h"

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

}  // namespace dk::e2e
