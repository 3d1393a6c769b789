// What a screen reader sees of a window, asked in the test's own process
// the way such a tool asks (AccessibleObjectFromWindow, AccessibleChildren),
// and the keys a person presses, posted to the window and pumped through
// the application's message loop.
#pragma once

#include <windows.h>
#include <oleacc.h>

#include <string>
#include <vector>

#include "UiTest.h"
#include "classlib/Encoding.h"
#include "classlib/Handles.h"

namespace dk::test {

// The object of a window's client area.
inline TComPtr<IAccessible> ClientObject(HWND Window)
{
    TComPtr<IAccessible> Object;
    AccessibleObjectFromWindow(Window, DWORD(OBJID_CLIENT), __uuidof(IAccessible), Object.PutVoid());
    return Object;
}

// One child of an object, as AccessibleChildren gives it: an element of
// the object (Id) or an object of its own (a child window's).
struct TAccChild {
    LONG Id = 0;                   // the element's child id; 0 for an object
    HWND Window = nullptr;         // the child window of an object
    std::string Name;              // an element's name
    LONG Role = 0, State = 0;      // an element's role and state
    std::string Action, Shortcut;  // an element's default action and keyboard shortcut
};

inline std::string Utf8Of(BSTR Text)
{
    std::string Result = Text ? Utf8Text(std::wstring(Text, SysStringLen(Text))) : std::string();
    SysFreeString(Text);
    return Result;
}

inline VARIANT ChildId(LONG Id)
{
    VARIANT V;
    VariantInit(&V);
    V_VT(&V) = VT_I4;
    V_I4(&V) = Id;
    return V;
}

inline std::vector<TAccChild> AccChildren(IAccessible* Object)
{
    std::vector<TAccChild> Result;
    LONG Count = 0;
    if (!Object || FAILED(Object->get_accChildCount(&Count)) || Count <= 0) return Result;
    std::vector<VARIANT> Items(static_cast<size_t>(Count));
    LONG Got = 0;
    if (FAILED(AccessibleChildren(Object, 0, Count, Items.data(), &Got))) return Result;
    for (LONG i = 0; i < Got; ++i) {
        TAccChild Child;
        VARIANT& Item = Items[size_t(i)];
        if (V_VT(&Item) == VT_DISPATCH) {
            TComPtr<IAccessible> Inner;
            if (V_DISPATCH(&Item)) V_DISPATCH(&Item)->QueryInterface(__uuidof(IAccessible), Inner.PutVoid());
            if (Inner) WindowFromAccessibleObject(Inner.Get(), &Child.Window);
        } else if (V_VT(&Item) == VT_I4) {
            Child.Id = V_I4(&Item);
            BSTR Text = nullptr;
            Object->get_accName(Item, &Text);
            Child.Name = Utf8Of(Text);
            VARIANT Value;
            VariantInit(&Value);
            if (SUCCEEDED(Object->get_accRole(Item, &Value)) && V_VT(&Value) == VT_I4) Child.Role = V_I4(&Value);
            VariantClear(&Value);
            if (SUCCEEDED(Object->get_accState(Item, &Value)) && V_VT(&Value) == VT_I4) Child.State = V_I4(&Value);
            VariantClear(&Value);
            Text = nullptr;
            Object->get_accDefaultAction(Item, &Text);
            Child.Action = Utf8Of(Text);
            Text = nullptr;
            Object->get_accKeyboardShortcut(Item, &Text);
            Child.Shortcut = Utf8Of(Text);
        }
        VariantClear(&Item);
        Result.push_back(Child);
    }
    return Result;
}

// The child id of the element of that name; 0 when there is none.
inline LONG ElementNamed(IAccessible* Object, const std::string& Name)
{
    for (const TAccChild& Child : AccChildren(Object))
        if (Child.Id && Child.Name == Name) return Child.Id;
    return 0;
}

// Whether the window is among the object's children.
inline bool HasChildWindow(IAccessible* Object, HWND Window)
{
    for (const TAccChild& Child : AccChildren(Object))
        if (Child.Window == Window) return true;
    return false;
}

// The default action of the element of that name ("Press"), as a tool
// invokes it; false when there is no such element or it refused.
inline bool InvokeElement(HWND Window, const std::string& Name)
{
    TComPtr<IAccessible> Object = ClientObject(Window);
    const LONG Id = Object ? ElementNamed(Object.Get(), Name) : 0;
    return Id != 0 && Object->accDoDefaultAction(ChildId(Id)) == S_OK;
}

}  // namespace dk::test
