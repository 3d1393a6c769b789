// Base64 (RFC 4648, no line breaks) over streams, and protected text: the
// Base64 of a text enciphered in the encrypted format of aes.h.
#pragma once

#include <cstdint>
#include <string>

namespace dk {

class TStream;

// Appends the Base64 of InStream (from its position to its end) to OutStream.
void Base64EncodeStream(TStream& InStream, TStream& OutStream);

// Appends the bytes decoded from the Base64 text of InStream to OutStream.
// A character outside the alphabet, a misplaced pad or a last group of fewer
// than four characters raises Exception "Invalid Base64 Character".
void Base64DecodeStream(TStream& InStream, TStream& OutStream);

// Encrypt: Result = protected text of Text. Otherwise: Result = the text that
// the protected text Text stands for. Result changes only on success.
void CipherString(const std::string& Text, const uint8_t* Key, int32_t KeySize, bool Encrypt, std::string& Result);

}  // namespace dk
