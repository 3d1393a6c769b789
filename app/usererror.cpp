/*
 * Shows the text through the application object's own exception display.
 */
#include "app/usererror.h"

#include "classlib/Application.h"

namespace dk {

void ShowUserError(const std::string& Text) { Application().ShowException(Text); }

}  // namespace dk
