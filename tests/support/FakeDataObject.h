// A data object of a test's own, as a drop source or the shell hands one to
// a context-menu handler: a drop list of given names, wide or in the system
// code page, or no drop list at all.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "classlib/Encoding.h"

namespace dk::test {

// How a drop list of our own holds its names: in UTF-16, as the shell
// makes them, or in the system code page, as older drop sources do.
enum class TDropText { Wide, Ansi };

// A data object of our own: a drop list of the given names, or none at all.
class TFakeDataObject final : public IDataObject {
public:
    explicit TFakeDataObject(std::vector<std::string> Names, TDropText Text = TDropText::Wide)
        : FNames(std::move(Names)), FText(Text)
    {
    }
    static TFakeDataObject WithoutFileList() { return TFakeDataObject({}, TDropText::Wide, false); }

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
        if (!FHasFileList || Format->cfFormat != CF_HDROP || !(Format->tymed & TYMED_HGLOBAL)) return DV_E_FORMATETC;
        // The names one after the other, each with its terminator, and an
        // empty name at the end.
        std::string Bytes;
        for (const auto& Name : FNames) {
            if (FText == TDropText::Wide) {
                const std::wstring Wide = WideText(Name);
                Bytes.append(reinterpret_cast<const char*>(Wide.c_str()), (Wide.size() + 1) * sizeof(wchar_t));
            } else {
                std::string Ansi;
                if (!AnsiExact(Name, Ansi)) return E_UNEXPECTED;  // a test's mistake
                Bytes.append(Ansi.c_str(), Ansi.size() + 1);
            }
        }
        Bytes.append(FText == TDropText::Wide ? sizeof(wchar_t) : 1, '\0');
        HGLOBAL Memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + Bytes.size());
        if (!Memory) return E_OUTOFMEMORY;
        auto* Drop = static_cast<DROPFILES*>(GlobalLock(Memory));
        Drop->pFiles = sizeof(DROPFILES);
        Drop->fWide = FText == TDropText::Wide;
        std::memcpy(Drop + 1, Bytes.data(), Bytes.size());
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
    TFakeDataObject(std::vector<std::string> Names, TDropText Text, bool HasFileList)
        : FNames(std::move(Names)), FText(Text), FHasFileList(HasFileList)
    {
    }

    std::vector<std::string> FNames;
    TDropText FText;
    bool FHasFileList = true;
};

}  // namespace dk::test
