// The login dialog: asks for the administration password at every start.
#pragma once

#include "app/imagebutton.h"
#include "classlib/Forms.h"
#include "classlib/StdCtrls.h"

namespace dk {

class Tpassform : public TForm {
public:
    explicit Tpassform(TForm* Owner);
    ~Tpassform() override;

    TImage Image1{this, {0, 0, 349, 166}};
    TEdit Edit1{this, {40, 72, 263, 19}};
    TImageButton OkButton{this, {24, 120, 90, 30}, "Ok"};
    TImageButton CancelButton{this, {127, 120, 90, 30}, "Cancel"};
    TImageButton HelpButton{this, {230, 120, 90, 30}, "Help"};

    void FormCreate();
    void OkClick();
    void CancelClick();
    void HelpClick();
};

}  // namespace dk
