// Popup menus.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dk {

struct TMenuItem {
    std::string Caption;
    std::function<void()> OnClick;
    bool Enabled = true;
};

// A popup menu; attach it to a control (TControl::PopupMenu) to open it by
// a right click there.
class TPopupMenu {
public:
    TMenuItem& Add(std::string Caption, std::function<void()> OnClick);
    const std::vector<std::unique_ptr<TMenuItem>>& Items() const { return FItems; }

    // Opens the menu at the screen point and runs the chosen item's OnClick.
    void Popup(int X, int Y, HWND Owner);

private:
    std::vector<std::unique_ptr<TMenuItem>> FItems;
};

}  // namespace dk
