/*
 * Builds a system menu from the item list at each opening and destroys it afterwards, so a changed
 * caption or Enabled shows the next time.
 */
#include "classlib/Menus.h"

#include "classlib/Encoding.h"
#include "classlib/Exceptions.h"
#include "classlib/Handles.h"

namespace dk {

TMenuItem& TPopupMenu::Add(std::string Caption, std::function<void()> OnClick)
{
    // Each item is allocated on its own, so the returned reference stays valid when the vector
    // grows.
    FItems.push_back(std::make_unique<TMenuItem>(TMenuItem{std::move(Caption), std::move(OnClick)}));
    return *FItems.back();
}

void TPopupMenu::Popup(int X, int Y, HWND Owner)
{
    const TMenuHandle Menu(CreatePopupMenu());
    if (!Menu) throw EOutOfResources();
    for (size_t i = 0; i < FItems.size(); ++i)
        AppendMenuW(Menu.Get(), MF_STRING | (FItems[i]->Enabled ? 0 : MF_GRAYED), i + 1,
                    WideText(FItems[i]->Caption).c_str());
    // The owner must be in front or the menu will not close on a click elsewhere.
    SetForegroundWindow(Owner);
    // Ids are index + 1 because 0 means nothing was chosen: id 3 runs FItems[2].
    const UINT Chosen = UINT(TrackPopupMenu(Menu.Get(), TPM_RETURNCMD | TPM_RIGHTBUTTON, X, Y, 0, Owner, nullptr));
    PostMessageW(Owner, WM_NULL, 0, 0);
    if (Chosen >= 1 && Chosen <= FItems.size() && FItems[Chosen - 1]->OnClick) FItems[Chosen - 1]->OnClick();
}

}  // namespace dk
