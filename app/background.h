// The face of the main window and the login: a dark band with the
// product's name over a light gradient, Width × Height design pixels drawn
// for Dpi; in a contrast theme, the system's colours.
#pragma once

#include "classlib/Graphics.h"

namespace dk {

TBitmap MainBackground(int Width, int Height, int Dpi);

}  // namespace dk
