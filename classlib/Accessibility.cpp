/*
 * Gives accessibility tools an object for a window that also covers its windowless controls, which
 * have no window of their own to be found by. TAccessibleSurface creates the system's standard
 * accessible object for the client area and wraps it in a TObject, which Answer hands out. Calls
 * about the window itself or its child windows go on to the standard object; ids past its children
 * are looked up among the windowless controls. A press requested by a tool is posted to the window
 * as a message, and Pressed carries it out. Tools may keep the object after the window has gone,
 * so the surface disconnects it first.
 */
#include "classlib/Accessibility.h"

#include <oleacc.h>

#include <algorithm>
#include <type_traits>
#include <vector>

#include "classlib/Controls.h"
#include "classlib/Encoding.h"
#include "classlib/Forms.h"
#include "classlib/Handles.h"

// IID_IAccessible is not used: mingw-w64's import library for oleacc takes
// it for a function and links a jump in its place.

namespace dk {

// Drops each '&' that has a character after it and keeps that character unexamined, so "&Save"
// gives "Save" and "A && B" gives "A & B". An '&' at the very end has nothing to mark and stays in
// the text.
std::string StripAccelerator(std::string_view Caption)
{
    std::string Text;
    for (size_t i = 0; i < Caption.size(); ++i) {
        if (Caption[i] == '&' && i + 1 < Caption.size()) ++i;
        Text += Caption[i];
    }
    return Text;
}

namespace {

// Gives both sides of an accelerator comparison the same case.
wchar_t Upper(wchar_t Letter)
{
    // CharUpperW takes one character in the low word of its argument.
    return wchar_t(reinterpret_cast<ULONG_PTR>(CharUpperW(reinterpret_cast<LPWSTR>(ULONG_PTR(Letter)))));
}

}  // namespace

// Finds the first '&' that is not doubled and returns the upper-case letter after it, or 0 when
// there is none. In "Save && E&xit" the pair is stepped over as a whole and the result is 'X'. The
// loop stops one short of the end, so a trailing '&' marks nothing and an empty caption is never
// indexed.
wchar_t AcceleratorOf(std::string_view Caption)
{
    for (size_t i = 0; i + 1 < Caption.size(); ++i) {
        if (Caption[i] != '&') continue;
        if (Caption[i + 1] == '&') {
            ++i;
            continue;
        }
        // The text is widened before its first letter is taken, because a letter outside ASCII
        // fills more than one char of the caption.
        const std::wstring Rest = WideText(Caption.substr(i + 1));
        return Rest.empty() ? 0 : Upper(Rest[0]);
    }
    return 0;
}

bool IsAccelerator(wchar_t Key, std::string_view Caption)
{
    const wchar_t Letter = AcceleratorOf(Caption);
    // Letter is tested for 0 first, so that a caption without an accelerator matches no key, not
    // even a Key of 0.
    return Letter != 0 && Upper(Key) == Letter;
}

// The object that tools hold. Child ids 1 to N are the standard object's
// children (the child windows); the windowless controls follow as N + 1,
// N + 2 … in the order of their places, top to bottom, then left to right.
class TAccessibleSurface::TObject final : public IAccessible, public IEnumVARIANT, public IOleWindow {
public:
    // The caller must pass a standard object that is not null, as the methods call through
    // FStandard without testing it.
    TObject(TWinControl& Window, TComPtr<IAccessible> Standard) : FWindow(&Window), FStandard(std::move(Standard)) {}

    // From here on FWindow is null, which is how the methods know that the window has gone: those
    // that need it return RPC_E_DISCONNECTED, while reference counting goes on working for tools
    // that still hold the object.
    void Disconnect() { FWindow = nullptr; }
    TWinControl* Window() const { return FWindow; }

    // The windowless controls that are elements, in their order.
    std::vector<TGraphicControl*> Elements() const
    {
        // The list is built afresh at each call, so ids follow the controls' present places and no
        // pointer is kept between calls. Hidden controls are included: hiding one shifts no ids,
        // and get_accState reports it as invisible. Controls whose role is 0 are left out.
        std::vector<TGraphicControl*> Result;
        if (!FWindow) return Result;
        for (TControl* Control : FWindow->Controls())
            if (auto* Graphic = dynamic_cast<TGraphicControl*>(Control); Graphic && Graphic->AccessibleRole() != 0)
                Result.push_back(Graphic);
        // The sort is stable, so controls at the same place keep their order in Controls() and ids
        // do not change from one call to the next while nothing moves.
        std::stable_sort(Result.begin(), Result.end(), [](const TGraphicControl* A, const TGraphicControl* B) {
            return A->Top() != B->Top() ? A->Top() < B->Top() : A->Left() < B->Left();
        });
        return Result;
    }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Iid, void** Object) override
    {
        if (!Object) return E_POINTER;
        *Object = nullptr;
        // The class has three bases that each derive from IUnknown, so a plain conversion would be
        // ambiguous. IUnknown is answered through IAccessible every time, as COM requires the same
        // IUnknown pointer for one object however it is asked for.
        if (IsEqualIID(Iid, IID_IUnknown) || IsEqualIID(Iid, IID_IDispatch) || IsEqualIID(Iid, __uuidof(IAccessible)))
            *Object = static_cast<IAccessible*>(this);
        else if (IsEqualIID(Iid, IID_IEnumVARIANT)) *Object = static_cast<IEnumVARIANT*>(this);
        else if (IsEqualIID(Iid, IID_IOleWindow)) *Object = static_cast<IOleWindow*>(this);
        else return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    // The count is changed with interlocked calls, so references may be taken and given back on
    // different threads.
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&FReferences)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG Count = InterlockedDecrement(&FReferences);
        // The object deletes itself with its last reference, so it must live on the heap; the
        // private destructor keeps others from deleting it directly.
        if (Count == 0) delete this;
        return ULONG(Count);
    }

    // IDispatch: tools call through the table; there is no type library.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* Count) override
    {
        if (!Count) return E_POINTER;
        *Count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** Info) override
    {
        if (Info) *Info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** Parent) override
    {
        if (!Parent) return E_POINTER;
        *Parent = nullptr;
        if (!FWindow) return RPC_E_DISCONNECTED;
        return FStandard->get_accParent(Parent);
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* Count) override
    {
        if (!Count) return E_POINTER;
        *Count = 0;
        if (!FWindow) return RPC_E_DISCONNECTED;
        *Count = StandardCount() + LONG(Elements().size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT Child, IDispatch** Object) override
    {
        if (!Object) return E_POINTER;
        *Object = nullptr;
        TGraphicControl* Element = nullptr;
        // Find returns S_OK with Element null for the window and its child windows, so the two
        // outcomes have to be told apart: an error ends the call, a null Element sends it to the
        // standard object. The methods below follow the same pattern.
        if (const HRESULT Found = Find(Child, Element); Found != S_OK) return Found;
        // An element is a simple one: it has no object of its own.
        return Element ? S_FALSE : FStandard->get_accChild(Child, Object);
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT Child, BSTR* Name) override
    {
        return Text(Child, Name, &IAccessible::get_accName,
                    [](TGraphicControl& E) { return StripAccelerator(E.AccessibleCaption()); });
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT Child, BSTR* Value) override
    {
        return Text(Child, Value, &IAccessible::get_accValue, nullptr);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT Child, BSTR* Description) override
    {
        return Text(Child, Description, &IAccessible::get_accDescription, [](TGraphicControl& E) { return E.Hint(); });
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT Child, VARIANT* Role) override
    {
        return Number(Child, Role, &IAccessible::get_accRole,
                      [](TGraphicControl& E) { return LONG(E.AccessibleRole()); });
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT Child, VARIANT* State) override
    {
        // The flags are gathered from the control's present state at each call. A control can
        // carry several at once, such as a disabled default button, which is both unavailable and
        // default.
        return Number(Child, State, &IAccessible::get_accState, [](TGraphicControl& E) {
            LONG Flags = 0;
            if (!E.Enabled()) Flags |= STATE_SYSTEM_UNAVAILABLE;
            if (!E.Visible()) Flags |= STATE_SYSTEM_INVISIBLE;
            if (TForm* Form = E.ParentForm(); Form && Form->DefaultControl == &E) Flags |= STATE_SYSTEM_DEFAULT;
            return Flags;
        });
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT Child, BSTR* Help) override
    {
        return Text(Child, Help, &IAccessible::get_accHelp, nullptr);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* File, VARIANT Child, LONG* Topic) override
    {
        if (!File || !Topic) return E_POINTER;
        *File = nullptr;
        *Topic = 0;
        TGraphicControl* Element = nullptr;
        if (const HRESULT Found = Find(Child, Element); Found != S_OK) return Found;
        return Element ? S_FALSE : FStandard->get_accHelpTopic(File, Child, Topic);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT Child, BSTR* Shortcut) override
    {
        // The form's roles come before the caption: a default control captioned "&Save" reports
        // "Enter" and not "Alt+S". A control with neither a role nor an accelerator gives an empty
        // string, which Text turns into S_FALSE.
        return Text(Child, Shortcut, &IAccessible::get_accKeyboardShortcut, [](TGraphicControl& E) {
            const TForm* Form = E.ParentForm();
            if (Form && Form->DefaultControl == &E) return std::string("Enter");
            if (Form && Form->CancelControl == &E) return std::string("Esc");
            const wchar_t Letter = AcceleratorOf(E.AccessibleCaption());
            return Letter ? "Alt+" + Utf8Text(std::wstring(1, Letter)) : std::string();
        });
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* Focus) override
    {
        if (!Focus) return E_POINTER;
        VariantInit(Focus);
        if (!FWindow) return RPC_E_DISCONNECTED;
        return FStandard->get_accFocus(Focus);  // the elements never take the focus
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* Selection) override
    {
        if (!Selection) return E_POINTER;
        VariantInit(Selection);
        if (!FWindow) return RPC_E_DISCONNECTED;
        return FStandard->get_accSelection(Selection);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT Child, BSTR* Action) override
    {
        return Text(Child, Action, &IAccessible::get_accDefaultAction,
                    [](TGraphicControl&) { return std::string("Press"); });
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG Flags, VARIANT Child) override
    {
        TGraphicControl* Element = nullptr;
        if (const HRESULT Found = Find(Child, Element); Found != S_OK) return Found;
        return Element ? DISP_E_MEMBERNOTFOUND : FStandard->accSelect(Flags, Child);
    }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* Left, LONG* Top, LONG* Width, LONG* Height, VARIANT Child) override
    {
        if (!Left || !Top || !Width || !Height) return E_POINTER;
        *Left = *Top = *Width = *Height = 0;
        TGraphicControl* Element = nullptr;
        if (const HRESULT Found = Find(Child, Element); Found != S_OK) return Found;
        if (!Element) return FStandard->accLocation(Left, Top, Width, Height, Child);
        // The rectangle is in client coordinates, while tools expect screen coordinates. Only the
        // corner needs converting, since the size is the same in both.
        const RECT Place = Element->PixelRect();
        POINT Origin{Place.left, Place.top};
        ClientToScreen(FWindow->Handle(), &Origin);
        *Left = Origin.x;
        *Top = Origin.y;
        *Width = Place.right - Place.left;
        *Height = Place.bottom - Place.top;
        return S_OK;
    }
    // Joins the two ranges of ids into one sequence. With 3 child windows and 2 elements, Standard
    // is 3 and Last is 5: next from 3 gives 4, next from 5 gives S_FALSE, and previous from 4
    // gives 3. Moves that stay among the child windows are left to the standard object.
    HRESULT STDMETHODCALLTYPE accNavigate(LONG Direction, VARIANT Start, VARIANT* End) override
    {
        if (!End) return E_POINTER;
        VariantInit(End);
        TGraphicControl* Element = nullptr;
        if (const HRESULT Found = Find(Start, Element); Found != S_OK) return Found;
        const LONG Standard = StandardCount(), Last = Standard + LONG(Elements().size());
        LONG To = 0;
        if (!Element) {
            const bool Self = V_I4(&Start) == CHILDID_SELF;
            // The first child is an element only when there are no child windows, and then its id
            // is 1. Otherwise the standard object finds it.
            if (Self && Direction == NAVDIR_FIRSTCHILD && Standard == 0 && Last > 0) To = 1;
            else if (Self && Direction == NAVDIR_LASTCHILD && Last > Standard) To = Last;
            else if (!Self && V_I4(&Start) == Standard && (Direction == NAVDIR_NEXT || Direction == NAVDIR_DOWN) &&
                     Last > Standard)
                To = Standard + 1;
            else return FStandard->accNavigate(Direction, Start, End);
        } else {
            const LONG Id = V_I4(&Start);
            switch (Direction) {
            case NAVDIR_NEXT:
            case NAVDIR_DOWN:
            case NAVDIR_RIGHT:
                To = Id < Last ? Id + 1 : 0;
                break;
            case NAVDIR_PREVIOUS:
            case NAVDIR_UP:
            case NAVDIR_LEFT:
                // With no child windows, the first element has id 1 and this gives 0, which ends
                // below as S_FALSE and not as the window's own id.
                To = Id - 1;  // the last child window before the first element
                break;
            case NAVDIR_FIRSTCHILD:
            case NAVDIR_LASTCHILD:
                return E_INVALIDARG;  // a simple element has no children
            default:
                return E_INVALIDARG;
            }
        }
        if (To <= 0) return S_FALSE;
        V_VT(End) = VT_I4;
        V_I4(End) = To;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG X, LONG Y, VARIANT* Child) override
    {
        if (!Child) return E_POINTER;
        VariantInit(Child);
        if (!FWindow) return RPC_E_DISCONNECTED;
        POINT P{X, Y};
        ScreenToClient(FWindow->Handle(), &P);
        // The elements are tried before the standard object, which knows nothing of them and could
        // only answer for the window beneath. Where visible elements overlap, the first in their
        // order wins. The index i counts from 0 and ids from 1, so with 3 child windows the first
        // element is 4.
        const std::vector<TGraphicControl*> List = Elements();
        for (size_t i = 0; i < List.size(); ++i) {
            const RECT R = List[i]->PixelRect();
            if (List[i]->Visible() && PtInRect(&R, P)) {
                V_VT(Child) = VT_I4;
                V_I4(Child) = StandardCount() + LONG(i) + 1;
                return S_OK;
            }
        }
        return FStandard->accHitTest(X, Y, Child);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT Child) override
    {
        TGraphicControl* Element = nullptr;
        if (const HRESULT Found = Find(Child, Element); Found != S_OK) return Found;
        if (!Element) return FStandard->accDoDefaultAction(Child);
        if (!Element->Enabled() || !Element->Visible()) return E_FAIL;
        // Turns the id into an index from 0 into Elements(), the form that Pressed expects. With 3
        // child windows, id 5 becomes 1.
        const LONG Place = V_I4(&Child) - StandardCount() - 1;
        // The press is posted and not made here, so the tool's call returns at once even if the
        // press opens a dialog that stays up. S_OK therefore means that the message was queued,
        // not that the control has been pressed.
        return PostMessageW(FWindow->Handle(), PressMessage(), WPARAM(Place), 0) ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

    // IEnumVARIANT: the children as AccessibleChildren asks for them, the
    // standard object's as it gives them (objects for child windows), then
    // the elements' ids.
    HRESULT STDMETHODCALLTYPE Next(ULONG Count, VARIANT* Items, ULONG* Fetched) override
    {
        if (Fetched) *Fetched = 0;
        if (!Items) return E_POINTER;
        if (!FWindow) return RPC_E_DISCONNECTED;
        ULONG Done = 0;
        // The total is taken once for the whole call. FPosition counts from 0 over both ranges, so
        // with 3 child windows position 3 is the first element and gets the id 4.
        const LONG Standard = StandardCount(), Total = Standard + LONG(Elements().size());
        while (Done < Count && FPosition < Total) {
            VARIANT& Item = Items[Done];
            VariantInit(&Item);
            if (FPosition < Standard) {
                if (const HRESULT Got = StandardChild(FPosition, Item); FAILED(Got)) {
                    // A failed call hands over no items, so those already filled in are cleared to
                    // release the objects or strings they hold; Fetched is still 0 from the top.
                    for (ULONG i = 0; i < Done; ++i) VariantClear(&Items[i]);
                    return Got;
                }
            } else {
                V_VT(&Item) = VT_I4;
                V_I4(&Item) = FPosition + 1;
            }
            ++FPosition;
            ++Done;
        }
        if (Fetched) *Fetched = Done;
        return Done == Count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG Count) override
    {
        if (!FWindow) return RPC_E_DISCONNECTED;
        const LONG Total = StandardCount() + LONG(Elements().size());
        // The position stops at the end, and S_FALSE tells that fewer were skipped than asked for.
        // From position 1 of 5, skipping 10 leaves it at 5.
        const LONG Wanted = FPosition + LONG(Count);
        FPosition = std::min(Wanted, Total);
        return Wanted <= Total ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override
    {
        FPosition = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT** Copy) override
    {
        if (Copy) *Copy = nullptr;
        return E_NOTIMPL;
    }

    // IOleWindow
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* Window) override
    {
        if (!Window) return E_POINTER;
        *Window = FWindow ? FWindow->Handle() : nullptr;
        return FWindow ? S_OK : RPC_E_DISCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

private:
    ~TObject() = default;

    LONG StandardCount() const
    {
        LONG Count = 0;
        // A standard object that cannot count its children is taken to have none, so the elements'
        // ids then start at 1.
        return SUCCEEDED(FStandard->get_accChildCount(&Count)) ? Count : 0;
    }

    // The element that a child id names (null for the window itself and
    // its child windows, which the standard object answers for).
    HRESULT Find(const VARIANT& Child, TGraphicControl*& Element) const
    {
        // Element is set before any return, so callers find null in it after an error too.
        Element = nullptr;
        if (!FWindow) return RPC_E_DISCONNECTED;
        if (V_VT(&Child) != VT_I4) return E_INVALIDARG;
        const LONG Id = V_I4(&Child), Standard = StandardCount();
        if (Id == CHILDID_SELF || (Id > 0 && Id <= Standard)) return S_OK;
        const std::vector<TGraphicControl*> List = Elements();
        // Ids that belong to nobody are refused here, negative ones included, which keeps the
        // index below within the list. With 3 child windows and 2 elements, id 5 gives List[1] and
        // id 6 gives E_INVALIDARG.
        if (Id <= Standard || Id > Standard + LONG(List.size())) return E_INVALIDARG;
        Element = List[size_t(Id - Standard - 1)];
        return S_OK;
    }

    // A text property: the element's from Get (none when Get is null), the
    // others' from the standard object.
    template <class G>
    HRESULT Text(VARIANT Child, BSTR* Out, HRESULT (STDMETHODCALLTYPE IAccessible::*Standard)(VARIANT, BSTR*), G Get)
    {
        if (!Out) return E_POINTER;
        *Out = nullptr;
        TGraphicControl* Element = nullptr;
        if (const HRESULT Found = Find(Child, Element); Found != S_OK) return Found;
        // Standard is a pointer to a member of IAccessible, so the same property is asked of the
        // standard object with the child id unchanged.
        if (!Element) return (FStandard.Get()->*Standard)(Child, Out);
        std::string Value;
        // The test is made at compile time, because a Get of nullptr cannot be called and the line
        // would not compile for it. Value then stays empty and the tool gets S_FALSE with a null
        // string.
        if constexpr (!std::is_same_v<G, std::nullptr_t>) Value = Get(*Element);
        if (Value.empty()) return S_FALSE;
        // The string is allocated with SysAllocStringLen because the tool that receives it frees
        // it as a BSTR.
        const std::wstring Wide = WideText(Value);
        *Out = SysAllocStringLen(Wide.data(), UINT(Wide.size()));
        return *Out ? S_OK : E_OUTOFMEMORY;
    }

    // A number of a child (its role, its state): ours from Get, the
    // standard object's for the rest.
    template <class G>
    HRESULT Number(VARIANT Child, VARIANT* Out, HRESULT (STDMETHODCALLTYPE IAccessible::*Standard)(VARIANT, VARIANT*),
                   G Get)
    {
        if (!Out) return E_POINTER;
        VariantInit(Out);
        TGraphicControl* Element = nullptr;
        if (const HRESULT Found = Find(Child, Element); Found != S_OK) return Found;
        if (!Element) return (FStandard.Get()->*Standard)(Child, Out);
        V_VT(Out) = VT_I4;
        V_I4(Out) = Get(*Element);
        return S_OK;
    }

    // The standard object's child at Position, as its enumeration gives it;
    // its id where it cannot enumerate.
    HRESULT StandardChild(LONG Position, VARIANT& Item) const
    {
        TComPtr<IEnumVARIANT> Enum;
        if (FAILED(FStandard->QueryInterface(IID_IEnumVARIANT, Enum.PutVoid()))) {
            V_VT(&Item) = VT_I4;
            V_I4(&Item) = Position + 1;
            return S_OK;
        }
        // The enumerator keeps a position of its own between calls, so each lookup starts again
        // from the beginning and skips to its place. For Position 2 it skips two children and
        // fetches the third.
        Enum->Reset();
        if (Position > 0 && Enum->Skip(ULONG(Position)) != S_OK) return E_FAIL;
        ULONG Got = 0;
        const HRESULT Result = Enum->Next(1, &Item, &Got);
        // Next can succeed without giving an item, so the count is checked as well, and a child
        // that is missing becomes an error.
        return FAILED(Result) ? Result : Got == 1 ? S_OK : E_FAIL;
    }

    // Starts at 1 for the reference that TAccessibleSurface owns and gives back in its destructor.
    volatile LONG FReferences = 1;
    // Not owned. Null once the surface has called Disconnect.
    TWinControl* FWindow;
    TComPtr<IAccessible> FStandard;
    // There is one position for each object, not for each caller: QueryInterface gives out this
    // same object as the enumerator, and Clone makes no second one.
    LONG FPosition = 0;  // of the enumeration
};

TAccessibleSurface::TAccessibleSurface(TWinControl& Window) : FObject(nullptr)
{
    TComPtr<IAccessible> Standard;
    FMade = CreateStdAccessibleObject(Window.Handle(), OBJID_CLIENT, __uuidof(IAccessible), Standard.PutVoid());
    // Success without an object is turned into a failure, so that whenever FObject is null, FMade
    // holds an error for Answer to return.
    if (SUCCEEDED(FMade) && !Standard) FMade = E_UNEXPECTED;
    if (SUCCEEDED(FMade)) FObject = new TObject(Window, std::move(Standard));
}

TAccessibleSurface::~TAccessibleSurface()
{
    if (!FObject) return;
    // The order matters: Release may delete the object, and if a tool still holds it, it must
    // already have let go of the window.
    FObject->Disconnect();
    FObject->Release();
}

LRESULT TAccessibleSurface::Answer(WPARAM Flags)
{
    // Without the standard object there is nothing to add to: the tool
    // learns why.
    if (!FObject) return LRESULT(FMade);
    // The surface keeps its own reference; the tool's are counted apart from it, so the object can
    // be given out any number of times.
    return LresultFromObject(__uuidof(IAccessible), Flags, static_cast<IAccessible*>(FObject));
}

UINT TAccessibleSurface::PressMessage()
{
    // Registered by name, so the number does not clash with the window's other messages. It is
    // asked for once and then kept, so the posting side and the receiving side compare the same
    // value.
    static const UINT Message = RegisterWindowMessageW(L"dk.AccessiblePress");
    return Message;
}

void TAccessibleSurface::Pressed(WPARAM Element)
{
    if (!FObject) return;
    // The index comes from a posted message and the controls may have changed since, so the list
    // is built anew and an index past its end is ignored. It must be counted in the order of
    // Elements(), as accDoDefaultAction does.
    const std::vector<TGraphicControl*> List = FObject->Elements();
    if (Element < List.size()) List[Element]->Press();
}

}  // namespace dk
