// The first-run wizard: chooses the administration password.
#pragma once

#include "classlib/ComCtrls.h"
#include "classlib/Forms.h"
#include "classlib/StdCtrls.h"

namespace dk {

class Tsetup : public TForm {
public:
    explicit Tsetup(TForm* Owner);
    ~Tsetup() override;

    // In tab order: the page container and its fields, then the buttons.
    TNotebook Notebook1{this, {8, 8, 345, 153}};
    TNotebookPage Default{&Notebook1, "Default"};
    TMemo Memo1{&Default, {8, 8, 321, 49}};
    TLabel Label1{&Default, {88, 75}, "Password:"};
    TEdit Edit1{&Default, {152, 72, 121, 21}};
    TLabel Label2{&Default, {88, 108}, "Confirm:"};
    TEdit Edit2{&Default, {152, 105, 121, 21}};
    TImage Image1{&Default, {32, 86, 32, 32}};
    TNotebookPage congratulation{&Notebook1, "congratulation"};
    TMemo Memo2{&congratulation, {8, 8, 329, 49}};
    TBevel Bevel1{this, {8, 168, 345, 2}};
    TButton cancel{this, {280, 176, 75, 25}, "Cancel"};
    TButton next{this, {192, 176, 75, 25}, "Next >"};
    TButton back{this, {112, 176, 75, 25}, "< Back"};
    TButton help{this, {8, 176, 75, 25}, "Help"};

    void BitBtn2Click();
    void backClick();
    void cancelClick();
    void helpClick();

    // How the wizard ended: a close by other means is Finish once a password
    // was accepted, Cancel before.
    bool Finished() const { return FAccepted && !FCancelled; }

    // The memos' face is fitted again for the new DPI.
    void ScaleChanged() override;

private:
    void FitMemos();
    bool FAccepted = false;
    bool FCancelled = false;
};

}  // namespace dk
