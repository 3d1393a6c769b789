// The progress window of a batch: the current file, its folder and its
// progress, and Cancel. One instance, owned by the main window, serves every
// batch.
#pragma once

#include "app/decoder.h"
#include "app/imagebutton.h"
#include "classlib/Forms.h"
#include "classlib/StdCtrls.h"

namespace dk {

class Tburner : public TForm, public TBatchView {
public:
    explicit Tburner(TForm* Owner);

    TImage Image2{this, {0, 0, 330, 150}};
    TLabel Label2{this, {24, 40}, "Folder:"};
    TLabel Label1{this, {24, 20}, "File: "};
    TImageButton BitBtn1{this, {120, 100, 90, 30}, "Cancel"};
    TProgressBar ProgressBar1{this, {24, 72, 273, 17}};

    void Button1Click();
    void FormShow();

    // The batch's view, on the user-interface thread.
    void ShowFile(const std::string& Path) override;
    void ShowPercent(int Percent) override;
};

}  // namespace dk
