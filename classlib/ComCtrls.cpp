/*
 * Wraps the system's tab control and report list view, and adds a notebook that switches pages
 * without tabs. Pages enter themselves in their container's list as they are constructed and take
 * themselves out in their destructors, so the container must outlive them. A page's place in that
 * list is also its tab or page number, and switching shows one page and hides the others. The list
 * view either stores its rows in the control or asks OnRowText for them, a choice fixed at
 * construction. Control notifications arrive through Notify, which turns them into page switches,
 * row texts or events.
 */
#include "classlib/ComCtrls.h"

#include <commctrl.h>
#include <uxtheme.h>

#include <algorithm>

#include "classlib/Encoding.h"
#include "classlib/Exceptions.h"

namespace dk {

namespace {

// An owned row's text, into the control's own buffer and cut to its size:
// the text must outlive the notification, and a caller in another process
// reads it there.
void GiveRowText(const std::function<std::string(int Row, int Column)>& RowText, NMLVDISPINFOW& Info)
{
    // The control may ask only for other fields, such as an image. Without a buffer that has room
    // for at least the terminator, nothing is written.
    if (!(Info.item.mask & LVIF_TEXT) || !Info.item.pszText || Info.item.cchTextMax <= 0) return;
    const std::wstring Text = RowText ? WideText(RowText(Info.item.iItem, Info.item.iSubItem)) : std::wstring();
    // cchTextMax counts the terminator: with a buffer of 260, a text of 300 characters is cut to
    // 259 and the null goes to index 259.
    const size_t Length = std::min(Text.size(), size_t(Info.item.cchTextMax - 1));
    std::copy_n(Text.data(), Length, Info.item.pszText);
    Info.item.pszText[Length] = L'\0';
}

}  // namespace

// --- TPageControl, TTabSheet ---

TPageControl::TPageControl(TWinControl* Parent, TBounds Bounds) : TWinControl(Parent, Bounds)
{
    CreateHandle(WC_TABCONTROLW, WS_CLIPCHILDREN | WS_TABSTOP, WS_EX_CONTROLPARENT);
}

// The tab is inserted at FPages.size() before the page is appended, so tab and page get the same
// index. RemovePage, SetActivePage and Notify rely on that match.
void TPageControl::AddPage(TTabSheet* Page, std::string_view Caption)
{
    std::wstring Text = WideText(Caption);
    TCITEMW Item{};
    Item.mask = TCIF_TEXT;
    Item.pszText = Text.data();
    SendMessageW(Handle(), TCM_INSERTITEMW, FPages.size(), reinterpret_cast<LPARAM>(&Item));
    FPages.push_back(Page);
    LayoutPages();
    // The first page comes to the front at once; a later one is hidden so that it does not cover
    // the active page.
    if (!FActive) SetActivePage(Page);
    else Page->SetVisible(false);
}

void TPageControl::RemovePage(TTabSheet* Page)
{
    auto It = std::find(FPages.begin(), FPages.end(), Page);
    if (It == FPages.end()) return;
    // The tab goes first, while the iterator still gives its index; erasing the page makes the
    // iterator invalid.
    SendMessageW(Handle(), TCM_DELETEITEM, WPARAM(It - FPages.begin()), 0);
    FPages.erase(It);
    if (FActive == Page) {
        // The page may be in its destructor, so FActive lets go of it before a successor is
        // chosen. It has left FPages by then, and SetActivePage does not touch it.
        FActive = nullptr;
        if (!FPages.empty()) SetActivePage(FPages.front());
    }
}

void TPageControl::SetActivePage(TTabSheet* Page)
{
    auto It = std::find(FPages.begin(), FPages.end(), Page);
    if (It == FPages.end()) return;
    // TCM_SETCURSEL sends no TCN_SELCHANGE, so a switch made from here does not come back through
    // Notify.
    SendMessageW(Handle(), TCM_SETCURSEL, WPARAM(It - FPages.begin()), 0);
    FActive = Page;
    for (auto* P : FPages) P->SetVisible(P == Page);
}

bool TPageControl::Notify(TMessage& Message)
{
    if (Message.Msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(Message.LParam)->code == UINT(TCN_SELCHANGE)) {
        const auto Index = size_t(SendMessageW(Handle(), TCM_GETCURSEL, 0, 0));
        // With no tab selected TCM_GETCURSEL gives -1, which as size_t is a huge number and fails
        // this test.
        if (Index < FPages.size()) SetActivePage(FPages[Index]);
        return true;
    }
    return false;
}

void TPageControl::BoundsChanged()
{
    TWinControl::BoundsChanged();
    LayoutPages();
}

void TPageControl::ScaleChanged()
{
    TWinControl::ScaleChanged();
    LayoutPages();  // the tabs' height follows the font
}

void TPageControl::LayoutPages()
{
    RECT R;
    GetClientRect(Handle(), &R);
    // With FALSE the message turns the whole client area into the part left below the tabs. Hidden
    // pages get that rectangle too, so a switch needs no new layout.
    SendMessageW(Handle(), TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&R));
    for (auto* P : FPages) P->SetPixelBounds(R);
}

TTabSheet::TTabSheet(TPageControl* PageControl, std::string_view Caption)
    : TWinControl(PageControl, {}), FPageControl(PageControl)
{
    // Themed tab bodies are light; the classic ones are button face.
    if (IsAppThemed()) SetColor(clWindow);
    CreateHandle(nullptr, WS_CLIPCHILDREN, WS_EX_CONTROLPARENT);
    // Comes after CreateHandle because AddPage immediately sizes the page and shows or hides it.
    FPageControl->AddPage(this, Caption);
}

TTabSheet::~TTabSheet() { FPageControl->RemovePage(this); }

// --- TNotebook ---

TNotebook::TNotebook(TWinControl* Parent, TBounds Bounds) : TWinControl(Parent, Bounds)
{
    CreateHandle(nullptr, WS_CLIPCHILDREN, WS_EX_CONTROLPARENT);
}

void TNotebook::SetPageIndex(int Index)
{
    // An index without a page is ignored, and the current page stays.
    if (Index < 0 || Index >= int(FPages.size())) return;
    FPageIndex = Index;
    for (size_t i = 0; i < FPages.size(); ++i) FPages[i]->SetVisible(int(i) == Index);
}

void TNotebook::BoundsChanged()
{
    TWinControl::BoundsChanged();
    for (auto* P : FPages) P->SetBounds(0, 0, Width(), Height());
}

TNotebookPage::TNotebookPage(TNotebook* Notebook, std::string Name)
    : TWinControl(Notebook, {0, 0, Notebook->Width(), Notebook->Height()}), FNotebook(Notebook), FName(std::move(Name))
{
    // The page is not in the list yet, so the list's size is the index it will get. With
    // FPageIndex 0 the first page (0 == 0) is visible and the second (1 == 0) is not.
    FVisible = int(Notebook->FPages.size()) == Notebook->FPageIndex;
    CreateHandle(nullptr, WS_CLIPCHILDREN, WS_EX_CONTROLPARENT);
    Notebook->FPages.push_back(this);
}

TNotebookPage::~TNotebookPage() { std::erase(FNotebook->FPages, this); }

// --- TListView ---

TListView::TListView(TWinControl* Parent, TBounds Bounds, TListRows Rows) : TWinControl(Parent, Bounds), FRows(Rows)
{
    // Owned rows cost the control nothing per row: filling a stored list
    // makes it keep a copy of every text, row by row.
    const DWORD Owned = Rows == TListRows::Owned ? LVS_OWNERDATA : 0;
    CreateHandle(WC_LISTVIEWW, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER | WS_TABSTOP | Owned,
                 WS_EX_CLIENTEDGE);
    // Remembers the DPI that column widths are given in, which ScaleChanged needs to convert them.
    FColumnDpi = Dpi();
}

void TListView::AddColumn(std::string_view Caption, int Width)
{
    std::wstring Text = WideText(Caption);
    LVCOLUMNW Column{};
    Column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    Column.pszText = Text.data();
    Column.cx = ScaleToDpi(Width, FColumnDpi);
    // FColumns is both the position and the sub-item number: the first column (0) shows the
    // caption, the second (1) the sub-item text.
    Column.iSubItem = FColumns;
    SendMessageW(Handle(), LVM_INSERTCOLUMNW, FColumns, reinterpret_cast<LPARAM>(&Column));
    ++FColumns;
}

void TListView::ScaleChanged()
{
    TWinControl::ScaleChanged();
    const int Dpi = this->Dpi();
    for (int i = 0; i < FColumns; ++i) {
        const int Width = int(SendMessageW(Handle(), LVM_GETCOLUMNWIDTH, WPARAM(i), 0));
        // Starts from the width on screen, which the user may have dragged: 100 pixels at 96 DPI
        // become 150 at 144.
        SendMessageW(Handle(), LVM_SETCOLUMNWIDTH, WPARAM(i), MAKELPARAM(MulDiv(Width, Dpi, FColumnDpi), 0));
    }
    // Only now, since the loop above divides by the old value. Left unchanged, the next change of
    // scale would multiply the widths twice.
    FColumnDpi = Dpi;
}

// Guards the methods that suit only one way of keeping rows; raises EInvalidOperation before the
// control is touched.
void TListView::Require(TListRows Rows) const
{
    if (FRows != Rows) throw EInvalidOperation("The list view keeps its rows in another way");
}

int TListView::AddItem(std::string_view Caption, std::string_view SubItem)
{
    Require(TListRows::Stored);
    std::wstring Text = WideText(Caption), Sub = WideText(SubItem);
    LVITEMW Item{};
    Item.mask = LVIF_TEXT;
    Item.iItem = Count();
    Item.pszText = Text.data();
    const int Index = int(SendMessageW(Handle(), LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&Item)));
    Item.iItem = Index;
    Item.iSubItem = 1;
    Item.pszText = Sub.data();
    SendMessageW(Handle(), LVM_SETITEMTEXTW, Index, reinterpret_cast<LPARAM>(&Item));
    return Index;
}

void TListView::Delete(int Index)
{
    Require(TListRows::Stored);
    SendMessageW(Handle(), LVM_DELETEITEM, WPARAM(Index), 0);
}

void TListView::Clear()
{
    if (FRows == TListRows::Owned) return SetRowCount(0);
    SendMessageW(Handle(), LVM_DELETEALLITEMS, 0, 0);
}

void TListView::SetRowCount(int Count)
{
    Require(TListRows::Owned);
    // Through none: the control drops the selection and the focus it kept
    // by row number, which would now stand on other rows.
    SendMessageW(Handle(), LVM_SETITEMCOUNT, 0, 0);
    SendMessageW(Handle(), LVM_SETITEMCOUNT, WPARAM(Count), 0);
    InvalidateRect(Handle(), nullptr, TRUE);
}

int TListView::Count() const { return int(SendMessageW(Handle(), LVM_GETITEMCOUNT, 0, 0)); }

std::string TListView::Text(int Index, int Column) const
{
    // The message says how much it copied, not how long the text is: a
    // buffer that it filled up is made larger and the text asked again.
    std::wstring Buffer(260, L'\0');
    for (;;) {
        LVITEMW Item{};
        Item.iSubItem = Column;
        Item.pszText = Buffer.data();
        Item.cchTextMax = int(Buffer.size());
        const auto Length = size_t(SendMessageW(Handle(), LVM_GETITEMTEXTW, Index, reinterpret_cast<LPARAM>(&Item)));
        // A copy of 258 characters into 260 is surely whole. One of 259 may have been cut, so the
        // buffer grows to 1040 and the text is read again.
        if (Length + 1 < Buffer.size()) {
            Buffer.resize(Length);
            return Utf8Text(Buffer);
        }
        Buffer.resize(Buffer.size() * 4);
    }
}

std::string TListView::ItemCaption(int Index) const { return Text(Index, 0); }

std::string TListView::SubItem(int Index) const { return Text(Index, 1); }

bool TListView::Selected(int Index) const
{
    return SendMessageW(Handle(), LVM_GETITEMSTATE, Index, LVIS_SELECTED) & LVIS_SELECTED;
}

void TListView::SetSelected(int Index, bool Value)
{
    // stateMask limits the change to the selection; the row's focus stays as it is. The message
    // takes an index of -1 as every row.
    LVITEMW Item{};
    Item.stateMask = LVIS_SELECTED;
    Item.state = Value ? LVIS_SELECTED : 0;
    SendMessageW(Handle(), LVM_SETITEMSTATE, Index, reinterpret_cast<LPARAM>(&Item));
}

std::vector<int> TListView::SelectedIndexes() const
{
    std::vector<int> Result;
    int Index = -1;
    // Each search begins after the row it is given, so -1 starts at the top and the last row found
    // leads to the next. The result is in ascending order, and empty when nothing is selected.
    while ((Index = int(SendMessageW(Handle(), LVM_GETNEXTITEM, WPARAM(Index), LVNI_SELECTED))) >= 0)
        Result.push_back(Index);
    return Result;
}

// The style bit says the opposite of Value: LVS_SINGLESEL is put on to turn multiple selection
// off.
void TListView::SetMultiSelect(bool Value) { ChangeStyle(Value ? 0 : LVS_SINGLESEL, Value ? LVS_SINGLESEL : 0); }

void TListView::SetRowSelect(bool Value)
{
    // The first value is a mask, so the control's other extended styles are kept.
    SendMessageW(Handle(), LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, Value ? LVS_EX_FULLROWSELECT : 0);
}

void TListView::SetBorder(bool Value) { ChangeStyle(Value ? WS_EX_CLIENTEDGE : 0, Value ? 0 : WS_EX_CLIENTEDGE, true); }

void TListView::SetColor(TColor Color)
{
    TWinControl::SetColor(Color);
    ApplyColors();
}

// The list keeps colours, not colour indexes: they are given again when the
// system's change. In a contrast theme the window's colours are the system's.
void TListView::ApplyColors()
{
    // A list without a colour of its own (clNone) is painted in the window colour.
    const TColor Own = TWinControl::Color();
    const COLORREF Back = ColorToRGB(ThemeColor(Own == clNone ? clWindow : Own, clWindow));
    const COLORREF Text = ColorToRGB(HighContrast() ? clWindowText : Font().Color);
    SendMessageW(Handle(), LVM_SETBKCOLOR, 0, LPARAM(Back));
    // The texts have a background colour of their own; if it differed from the list's, they would
    // stand in boxes.
    SendMessageW(Handle(), LVM_SETTEXTBKCOLOR, 0, LPARAM(Back));
    SendMessageW(Handle(), LVM_SETTEXTCOLOR, 0, LPARAM(Text));
}

void TListView::ColorsChanged()
{
    ApplyColors();
    TWinControl::ColorsChanged();
}

int TListView::FocusedSelected() const
{
    return int(SendMessageW(Handle(), LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED | LVNI_SELECTED));
}

void TListView::WndProc(TMessage& Message)
{
    TWinControl::WndProc(Message);
    // The base class answers first and its result is only added to. Without an OnReturn handler
    // Enter stays with the window's dialog keys.
    if (Message.Msg != WM_GETDLGCODE || !OnReturn) return;
    const auto* Key = reinterpret_cast<const MSG*>(Message.LParam);
    // The dialog code asks this before it handles a key, and the message pointer is null when the
    // question is not about one. Claiming only Enter leaves Tab to move between controls; the list
    // then reports the key as NM_RETURN, which Notify passes to OnReturn.
    if (Key && Key->message == WM_KEYDOWN && Key->wParam == VK_RETURN) Message.Result |= DLGC_WANTALLKEYS;
}

bool TListView::Notify(TMessage& Message)
{
    if (Message.Msg != WM_NOTIFY) return false;
    const UINT Code = reinterpret_cast<NMHDR*>(Message.LParam)->code;
    // The notification codes are negative numbers while the header's field is unsigned, hence the
    // casts.
    if (Code == UINT(LVN_GETDISPINFOW) && FRows == TListRows::Owned) {
        GiveRowText(OnRowText, *reinterpret_cast<NMLVDISPINFOW*>(Message.LParam));
        return true;
    }
    if (Code == UINT(NM_DBLCLK)) {
        if (OnDblClick) OnDblClick();
        return true;
    }
    if (Code == UINT(NM_RETURN)) {
        if (OnReturn) OnReturn();
        return true;
    }
    return false;
}

}  // namespace dk
