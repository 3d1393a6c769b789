// The in-process server's exports, called directly: the class object and
// the unload decision.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include "ShellTestSupport.h"
#include "classlib/ComServer.h"
#include "shellext/ContextM.h"

namespace dk::test {
namespace {

// Loads the DLL and calls its two exports through pointers, without the registry or COM's own
// activation. SetUp finds the exports and TearDown frees the module after the test body, when the
// body's COM pointers have already released their objects into code that is still loaded. One test
// checks which classes and interfaces are served, the other follows the unload answer as objects
// and locks come and go.
class Server : public ::testing::Test {
protected:
    void SetUp() override
    {
        Module = LoadLibraryW(WideText(DllPath()).c_str());
        ASSERT_TRUE(Module);
        GetClassObject = reinterpret_cast<decltype(GetClassObject)>(
            reinterpret_cast<void*>(GetProcAddress(Module, "DllGetClassObject")));
        CanUnloadNow = reinterpret_cast<decltype(CanUnloadNow)>(
            reinterpret_cast<void*>(GetProcAddress(Module, "DllCanUnloadNow")));
        ASSERT_TRUE(GetClassObject && CanUnloadNow);
    }
    void TearDown() override
    {
        // Also runs when SetUp failed, so the module may be null here.
        if (Module) FreeLibrary(Module);
    }

    HMODULE Module = nullptr;
    HRESULT(STDAPICALLTYPE* GetClassObject)(REFCLSID, REFIID, void**) = nullptr;
    HRESULT(STDAPICALLTYPE* CanUnloadNow)() = nullptr;
};

TEST_F(Server, ClassObjectOnlyForTheHandlersClassAndTheFactorysInterfaces)
{
    const CLSID Other = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    const struct {
        const CLSID* ClassID;
        const IID* Iid;
        HRESULT Result;
    } Cases[] = {
        {&CLSID_DorvaKessContextMenu, &IID_IClassFactory, S_OK},
        {&CLSID_DorvaKessContextMenu, &IID_IUnknown, S_OK},
        {&CLSID_DorvaKessContextMenu, &IID_IContextMenu, E_NOINTERFACE},
        {&Other, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
        {&Other, &IID_IUnknown, CLASS_E_CLASSNOTAVAILABLE},
    };
    for (const auto& Case : Cases) {
        // Starts as a non-null marker, so that a refusal has to clear the pointer itself to pass
        // the null check below.
        void* Object = reinterpret_cast<void*>(1);
        EXPECT_EQ(GetClassObject(*Case.ClassID, *Case.Iid, &Object), Case.Result);
        if (SUCCEEDED(Case.Result)) {
            ASSERT_TRUE(Object);
            static_cast<IUnknown*>(Object)->Release();
        } else {
            EXPECT_EQ(Object, nullptr);
        }
    }
    EXPECT_EQ(GetClassObject(CLSID_DorvaKessContextMenu, IID_IClassFactory, nullptr), E_POINTER);
}

TEST_F(Server, UnloadsOnlyWithoutObjectsAndLocks)
{
    TComPtr<IClassFactory> Factory;
    ASSERT_EQ(GetClassObject(CLSID_DorvaKessContextMenu, IID_IClassFactory, Factory.PutVoid()), S_OK);
    // The factory is still held here, so a reference to it alone does not keep the library loaded.
    EXPECT_EQ(CanUnloadNow(), S_OK);

    TComPtr<IContextMenu> First, Second;
    ASSERT_EQ(Factory->CreateInstance(nullptr, IID_IContextMenu, First.PutVoid()), S_OK);
    ASSERT_EQ(Factory->CreateInstance(nullptr, IID_IContextMenu, Second.PutVoid()), S_OK);
    EXPECT_NE(First.Get(), Second.Get());
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    // A second interface of the same object, and back to one identity.
    TComPtr<IShellExtInit> Init;
    TComPtr<IUnknown> FromMenu, FromInit;
    ASSERT_EQ(First->QueryInterface(IID_IShellExtInit, Init.PutVoid()), S_OK);
    First->QueryInterface(IID_IUnknown, FromMenu.PutVoid());
    Init->QueryInterface(IID_IUnknown, FromInit.PutVoid());
    // COM compares objects by their IUnknown pointer, which must therefore be the same whichever
    // interface it is asked from.
    EXPECT_EQ(FromMenu.Get(), FromInit.Get());
    // These three hold references to the first object too, so it ends only once they and First are
    // all released. Second alone then keeps the answer at S_FALSE.
    Init.Reset();
    FromMenu.Reset();
    FromInit.Reset();
    First.Reset();
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    Second.Reset();
    EXPECT_EQ(CanUnloadNow(), S_OK);

    // No object is alive at this point, so the lock alone must change the answer, and its release
    // must change it back.
    EXPECT_EQ(Factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    EXPECT_EQ(Factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(CanUnloadNow(), S_OK);

    // Requests that make no object leave nothing alive.
    TComPtr<IUnknown> Outer, Refused;
    ASSERT_EQ(Factory->CreateInstance(nullptr, IID_IUnknown, Outer.PutVoid()), S_OK);
    void* Object = reinterpret_cast<void*>(1);
    // Asks for IUnknown, the one interface COM permits when aggregating, so the refusal comes from
    // the outer object and not from the interface.
    EXPECT_EQ(Factory->CreateInstance(Outer.Get(), IID_IUnknown, &Object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(Object, nullptr);
    EXPECT_EQ(Factory->CreateInstance(nullptr, IID_IPersistFile, Refused.PutVoid()), E_NOINTERFACE);
    EXPECT_FALSE(Refused);
    // Outer is itself a counted object and has to go first, so that S_OK shows the two refused
    // requests left nothing behind.
    Outer.Reset();
    EXPECT_EQ(CanUnloadNow(), S_OK);
}

}  // namespace
}  // namespace dk::test
