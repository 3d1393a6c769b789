// The face of the main window and the login: a dark band with the
// product's name over a light gradient.
#pragma once

#include "classlib/Graphics.h"

namespace dk {

TBitmap MainBackground(int Width, int Height);

}  // namespace dk
