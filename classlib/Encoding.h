// Text encodings at the edge of the program. Inside, every text is a
// std::string holding UTF-8; Win32 is called in its wide (UTF-16) form, and
// these functions are the one place where the two meet. Nothing here
// guesses: a text that is not valid in its encoding raises EConvertError,
// never a look-alike.
//
// Bytes in the system's ANSI code page remain only where stored data needs
// them (passwords and key texts, older safe lists): the Ansi functions below
// say whether their conversion was exact.
#pragma once

#include <string>
#include <string_view>

#include "classlib/Exceptions.h"

namespace dk {

// "Invalid UTF-8 text" or "Invalid UTF-16 text".
class EConvertError : public Exception {
    using Exception::Exception;
};

// Strict conversions: an overlong form, an encoded surrogate, a code point
// above U+10FFFF, a cut sequence or a lone surrogate raises EConvertError.
std::u16string Utf8ToUtf16(std::string_view Text);
std::string Utf16ToUtf8(std::u16string_view Text);
bool IsValidUtf8(std::string_view Text);

// A code page as the stored formats use it, given by its two conversions:
// a text to its exact bytes (false where it has none), and bytes to UTF-8.
// The system's ANSI code page on Windows (AnsiExact, AnsiToUtf8).
using TToCodePage = bool (*)(std::string_view Utf8, std::string& Bytes);
using TFromCodePage = std::string (*)(std::string_view Bytes);

#ifdef _WIN32
// The same for the system's wide strings (wchar_t is UTF-16 on Windows).
std::wstring WideText(std::string_view Text);
std::string Utf8Text(std::wstring_view Text);
// A NUL-terminated wide string, e.g. a buffer filled by the system; null gives "".
std::string Utf8Text(const wchar_t* Text);

// UTF-8 to the system ANSI code page without best-fit mapping and without a
// default character. Returns false (and leaves Ansi empty) when a character
// has no exact form there: "Ω" must not quietly become "O".
bool AnsiExact(std::string_view Text, std::string& Ansi);
// UTF-8 to the ANSI code page as the system's own 8-bit edit field does it
// (best fit, "?" for the rest). Only for text whose stored bytes were always
// made that way: the login password.
std::string AnsiAsSystem(std::string_view Text);
// Bytes in the ANSI code page to UTF-8. Every byte sequence converts.
std::string AnsiToUtf8(std::string_view Ansi);
#endif

}  // namespace dk
