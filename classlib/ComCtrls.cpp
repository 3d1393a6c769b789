#include "classlib/ComCtrls.h"

#include <commctrl.h>
#include <uxtheme.h>

#include <algorithm>

namespace dk {

// --- TPageControl, TTabSheet ---

TPageControl::TPageControl(TWinControl* Parent) : TWinControl(Parent)
{
    CreateHandle(WC_TABCONTROLA, WS_CLIPCHILDREN | WS_TABSTOP, WS_EX_CONTROLPARENT);
}

void TPageControl::AddPage(TTabSheet* Page, std::string_view Caption)
{
    std::string Text(Caption);
    TCITEMA Item{};
    Item.mask = TCIF_TEXT;
    Item.pszText = Text.data();
    SendMessageA(Handle(), TCM_INSERTITEMA, FPages.size(), reinterpret_cast<LPARAM>(&Item));
    FPages.push_back(Page);
    LayoutPages();
    if (!FActive) SetActivePage(Page);
    else Page->SetVisible(false);
}

void TPageControl::RemovePage(TTabSheet* Page)
{
    auto It = std::find(FPages.begin(), FPages.end(), Page);
    if (It == FPages.end()) return;
    SendMessageA(Handle(), TCM_DELETEITEM, WPARAM(It - FPages.begin()), 0);
    FPages.erase(It);
    if (FActive == Page) {
        FActive = nullptr;
        if (!FPages.empty()) SetActivePage(FPages.front());
    }
}

void TPageControl::SetActivePage(TTabSheet* Page)
{
    auto It = std::find(FPages.begin(), FPages.end(), Page);
    if (It == FPages.end()) return;
    SendMessageA(Handle(), TCM_SETCURSEL, WPARAM(It - FPages.begin()), 0);
    FActive = Page;
    for (auto* P : FPages) P->SetVisible(P == Page);
}

bool TPageControl::Notify(TMessage& Message)
{
    if (Message.Msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(Message.LParam)->code == UINT(TCN_SELCHANGE)) {
        const auto Index = size_t(SendMessageA(Handle(), TCM_GETCURSEL, 0, 0));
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

void TPageControl::LayoutPages()
{
    RECT R;
    GetClientRect(Handle(), &R);
    SendMessageA(Handle(), TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&R));
    for (auto* P : FPages) P->SetBounds(R.left, R.top, R.right - R.left, R.bottom - R.top);
}

TTabSheet::TTabSheet(TPageControl* PageControl, std::string_view Caption)
    : TWinControl(PageControl), FPageControl(PageControl)
{
    // Themed tab bodies are light; the classic ones are button face.
    if (IsAppThemed()) SetColor(clWindow);
    CreateHandle(nullptr, WS_CLIPCHILDREN, WS_EX_CONTROLPARENT);
    FPageControl->AddPage(this, Caption);
}

TTabSheet::~TTabSheet() { FPageControl->RemovePage(this); }

// --- TNotebook ---

TNotebook::TNotebook(TWinControl* Parent) : TWinControl(Parent)
{
    CreateHandle(nullptr, WS_CLIPCHILDREN, WS_EX_CONTROLPARENT);
}

void TNotebook::SetPageIndex(int Index)
{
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
    : TWinControl(Notebook), FNotebook(Notebook), FName(std::move(Name))
{
    FVisible = int(Notebook->FPages.size()) == Notebook->FPageIndex;
    FLeft = FTop = 0;
    FWidth = Notebook->Width();
    FHeight = Notebook->Height();
    CreateHandle(nullptr, WS_CLIPCHILDREN, WS_EX_CONTROLPARENT);
    Notebook->FPages.push_back(this);
}

TNotebookPage::~TNotebookPage() { std::erase(FNotebook->FPages, this); }

// --- TListView ---

TListView::TListView(TWinControl* Parent) : TWinControl(Parent)
{
    CreateHandle(WC_LISTVIEWA, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER | WS_TABSTOP, WS_EX_CLIENTEDGE);
}

void TListView::AddColumn(std::string_view Caption, int Width)
{
    std::string Text(Caption);
    LVCOLUMNA Column{};
    Column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    Column.pszText = Text.data();
    Column.cx = Width;
    Column.iSubItem = FColumns;
    SendMessageA(Handle(), LVM_INSERTCOLUMNA, FColumns, reinterpret_cast<LPARAM>(&Column));
    ++FColumns;
}

int TListView::AddItem(std::string_view Caption, std::string_view SubItem)
{
    std::string Text(Caption), Sub(SubItem);
    LVITEMA Item{};
    Item.mask = LVIF_TEXT;
    Item.iItem = Count();
    Item.pszText = Text.data();
    const int Index = int(SendMessageA(Handle(), LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&Item)));
    Item.iItem = Index;
    Item.iSubItem = 1;
    Item.pszText = Sub.data();
    SendMessageA(Handle(), LVM_SETITEMTEXTA, Index, reinterpret_cast<LPARAM>(&Item));
    return Index;
}

void TListView::Clear() { SendMessageA(Handle(), LVM_DELETEALLITEMS, 0, 0); }

int TListView::Count() const { return int(SendMessageA(Handle(), LVM_GETITEMCOUNT, 0, 0)); }

std::string TListView::Text(int Index, int Column) const
{
    std::string Buffer(1024, '\0');  // longer than any path of ours (MAX_PATH)
    LVITEMA Item{};
    Item.iSubItem = Column;
    Item.pszText = Buffer.data();
    Item.cchTextMax = int(Buffer.size());
    Buffer.resize(size_t(SendMessageA(Handle(), LVM_GETITEMTEXTA, Index, reinterpret_cast<LPARAM>(&Item))));
    return Buffer;
}

std::string TListView::ItemCaption(int Index) const { return Text(Index, 0); }

std::string TListView::SubItem(int Index) const { return Text(Index, 1); }

bool TListView::Selected(int Index) const
{
    return SendMessageA(Handle(), LVM_GETITEMSTATE, Index, LVIS_SELECTED) & LVIS_SELECTED;
}

void TListView::SetSelected(int Index, bool Value)
{
    LVITEMA Item{};
    Item.stateMask = LVIS_SELECTED;
    Item.state = Value ? LVIS_SELECTED : 0;
    SendMessageA(Handle(), LVM_SETITEMSTATE, Index, reinterpret_cast<LPARAM>(&Item));
}

std::vector<int> TListView::SelectedIndexes() const
{
    std::vector<int> Result;
    int Index = -1;
    while ((Index = int(SendMessageA(Handle(), LVM_GETNEXTITEM, WPARAM(Index), LVNI_SELECTED))) >= 0)
        Result.push_back(Index);
    return Result;
}

void TListView::SetMultiSelect(bool Value) { ChangeStyle(Value ? 0 : LVS_SINGLESEL, Value ? LVS_SINGLESEL : 0); }

void TListView::SetRowSelect(bool Value)
{
    SendMessageA(Handle(), LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, Value ? LVS_EX_FULLROWSELECT : 0);
}

void TListView::SetBorder(bool Value) { ChangeStyle(Value ? WS_EX_CLIENTEDGE : 0, Value ? 0 : WS_EX_CLIENTEDGE, true); }

void TListView::SetColor(TColor Color)
{
    TWinControl::SetColor(Color);
    const COLORREF C = ColorToRGB(Color == clNone ? clWindow : Color);
    SendMessageA(Handle(), LVM_SETBKCOLOR, 0, LPARAM(C));
    SendMessageA(Handle(), LVM_SETTEXTBKCOLOR, 0, LPARAM(C));
}

bool TListView::Notify(TMessage& Message)
{
    if (Message.Msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(Message.LParam)->code == UINT(NM_DBLCLK)) {
        if (OnDblClick) OnDblClick();
        return true;
    }
    return false;
}

}  // namespace dk
