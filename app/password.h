// The logged-in password, and the bytes a new one becomes.
#pragma once

#include <string>

namespace dk {

// The password accepted at login (or set by a password change), as the
// bytes that the file key is made of. Empty before login; wiped at exit.
extern std::string LoginPassword;

// A new password as the bytes that its digest and the file key are made of
// (the system's ANSI code page). Raises, with a clear message, when the code
// page cannot hold it exactly: it would become another, weaker password.
std::string NewPasswordBytes(const std::string& Text);

}  // namespace dk
