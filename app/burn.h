// The progress window of a batch: the current file, its folder and its
// progress, and Cancel. One instance, owned by the main window, serves every
// batch.
#pragma once

#include <functional>
#include <string>

#include "app/decoder.h"
#include "app/imagebutton.h"
#include "classlib/Forms.h"
#include "classlib/StdCtrls.h"
#include "classlib/Timers.h"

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

    // What Cancel does: set by the owner of the batches, which stops them
    // and closes this window.
    std::function<void()> OnCancel;

    // The batch's view, on the user-interface thread. The window follows
    // it at most RefreshInterval milliseconds apart, showing the latest:
    // a batch of small files names hundreds of files a second, and drawing
    // every name would cost more than encrypting the file.
    void ShowFile(const std::string& Path) override;
    void ShowPercent(int Percent) override;

    static constexpr unsigned RefreshInterval = 40;

private:
    void Refresh();
    void Display();

    std::string FPath;
    int FPercent = 0;
    bool FPathChanged = false, FPercentChanged = false;
    ULONGLONG FLastDisplay = 0;
    TTimer FRefreshTimer{RefreshInterval};
};

}  // namespace dk
