/*
 * Keeps the login password that the program shares, and turns a new password's text into bytes,
 * refusing text that would not convert exactly.
 */
#include "app/password.h"

#include "classlib/Encoding.h"
#include "classlib/Exceptions.h"

namespace dk {

std::string LoginPassword;

std::string NewPasswordBytes(const std::string& Text)
{
    std::string Bytes;
    if (!AnsiExact(Text, Bytes))
        throw Exception(
            "The password holds characters that this system cannot store exactly. "
            "Please choose a password of other characters.");
    return Bytes;
}

}  // namespace dk
