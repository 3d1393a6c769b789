// The common controls: tabbed pages, a notebook of pages without tabs and
// the report-style list view.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "classlib/Controls.h"

namespace dk {

class TTabSheet;
class TNotebookPage;

// Pages with tabs (SysTabControl32); the pages are child windows.
class TPageControl : public TWinControl {
public:
    explicit TPageControl(TWinControl* Parent, TBounds Bounds = {});
    TTabSheet* ActivePage() const { return FActive; }
    void SetActivePage(TTabSheet* Page);
    const std::vector<TTabSheet*>& Pages() const { return FPages; }

protected:
    bool Notify(TMessage& Message) override;
    void BoundsChanged() override;
    void ScaleChanged() override;

private:
    friend class TTabSheet;
    void AddPage(TTabSheet* Page, std::string_view Caption);
    void RemovePage(TTabSheet* Page);
    void LayoutPages();

    std::vector<TTabSheet*> FPages;
    TTabSheet* FActive = nullptr;
};

// A page of a page control, with the tab's caption. The first page added is
// in front.
class TTabSheet : public TWinControl {
public:
    TTabSheet(TPageControl* PageControl, std::string_view Caption);
    ~TTabSheet() override;

private:
    TPageControl* FPageControl;
};

// Pages without tabs: one shows at a time.
class TNotebook : public TWinControl {
public:
    explicit TNotebook(TWinControl* Parent, TBounds Bounds = {});
    int PageIndex() const { return FPageIndex; }
    void SetPageIndex(int Index);
    const std::vector<TNotebookPage*>& Pages() const { return FPages; }

protected:
    void BoundsChanged() override;

private:
    friend class TNotebookPage;
    std::vector<TNotebookPage*> FPages;
    int FPageIndex = 0;
};

class TNotebookPage : public TWinControl {
public:
    TNotebookPage(TNotebook* Notebook, std::string Name);
    ~TNotebookPage() override;
    const std::string& Name() const { return FName; }

private:
    TNotebook* FNotebook;
    std::string FName;
};

// Where a list view's rows live: in the control, added one by one, or with
// their owner, who gives the count and is asked for each text as it shows.
enum class TListRows { Stored, Owned };

// A report-style list view (SysListView32): columns, rows of a caption and
// one sub-item, several rows selectable, whole rows selected, captions not
// editable, column headers without action.
class TListView : public TWinControl {
public:
    explicit TListView(TWinControl* Parent, TBounds Bounds = {}, TListRows Rows = TListRows::Stored);

    // Width in design pixels.
    void AddColumn(std::string_view Caption, int Width);
    // Stored rows: adds a row at the end and returns its index.
    int AddItem(std::string_view Caption, std::string_view SubItem);
    // Stored rows: removes one row; the rows below move up.
    void Delete(int Index);
    // No rows, none selected.
    void Clear();
    // Owned rows: the list has Count rows now, whatever it showed before,
    // and none is selected or focused. Costs the same for ten rows as for a
    // hundred thousand.
    void SetRowCount(int Count);
    // Owned rows: the text of a row's column (0 the caption, 1 the
    // sub-item), asked on the user-interface thread whenever the control
    // needs it; a row beyond what the owner holds gives "".
    std::function<std::string(int Row, int Column)> OnRowText;
    int Count() const;
    std::string ItemCaption(int Index) const;
    std::string SubItem(int Index) const;

    bool Selected(int Index) const;
    void SetSelected(int Index, bool Value);
    // The selected rows, from the top of the list down.
    std::vector<int> SelectedIndexes() const;

    void SetMultiSelect(bool Value);
    void SetRowSelect(bool Value);
    void SetBorder(bool Value);
    void SetColor(TColor Color) override;

    // The row with the focus rectangle, when it is selected too; -1 when
    // there is none.
    int FocusedSelected() const;

    TNotifyEvent OnDblClick;
    // Enter, pressed while the list has the focus (the list takes Enter
    // from the window's dialog keys).
    TNotifyEvent OnReturn;

    void WndProc(TMessage& Message) override;
    // The columns keep their share of the window: widths the user gave them too.
    void ScaleChanged() override;
    void ColorsChanged() override;

protected:
    bool Notify(TMessage& Message) override;

private:
    std::string Text(int Index, int Column) const;
    void Require(TListRows Rows) const;
    void ApplyColors();
    const TListRows FRows;
    int FColumns = 0;
    int FColumnDpi = DesignDpi;  // what the column widths are in
};

}  // namespace dk
