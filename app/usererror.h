// The error box for a user's mistake in a dialog: the text, an OK button.
#pragma once

#include <string>

namespace dk {

void ShowUserError(const std::string& Text);

}  // namespace dk
