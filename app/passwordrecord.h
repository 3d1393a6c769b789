// The administration password as the settings keep it, and the one place
// that turns a password into that form, checks a typed one against it and
// makes the key that the files are ciphered with.
//
// What is stored is the MD5 digest text of the password's bytes, protected
// (crypto/base64text.h) under a 16-byte key that the caller makes from the
// settings' key text. Portable: the bytes of a password and of the key text
// are given as the system's code page makes them, so that this part is
// tested natively too.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace dk {

class TPasswordRecord {
public:
    // No password chosen yet.
    TPasswordRecord() = default;
    // The record as the settings keep it: the protected digest, or empty for
    // no password. Whatever the text, it is kept as it is until Unprotect.
    explicit TPasswordRecord(std::string Stored) : FStored(std::move(Stored)) {}

    // Whether a password has been chosen: the set-up runs while none is.
    bool IsSet() const { return !FStored.empty(); }

    // The text for the settings: as it came in until the digest is known
    // (Choose, Unprotect), from then on the digest protected afresh under
    // the key given then; an empty digest stays empty, since its protected
    // text would pass for a password that no typed one matches.
    const std::string& Stored() const { return FStored; }

    // The digest text that a login must match (see Unprotect); empty until
    // it is known.
    const std::string& Digest() const { return FDigest; }

    // A new password, given as its bytes: its digest becomes the one a login
    // must match, and the stored text that digest protected under Key.
    void Choose(const std::string& PasswordBytes, const uint8_t Key[16]);

    // Makes the digest that logins are checked against from the stored text,
    // protected under Key. Stored text that is not protected text raises
    // what reading it raises ("Invalid Base64 Character", "Invalid file
    // format"); the stored text as it is is then what a login must match, so
    // that a digest stored without protection still logs in (and is stored
    // protected from then on).
    void Unprotect(const uint8_t Key[16]);

    // Whether PasswordBytes are the password: their digest is the known one.
    bool Accepts(const std::string& PasswordBytes) const;

private:
    void Keep(std::string Digest, const uint8_t Key[16]);

    std::string FStored;
    std::string FDigest;
};

// The key that the files in the safe are ciphered with: the first 16 bytes
// of the key digest of the password's bytes.
void PasswordFileKey(const std::string& PasswordBytes, uint8_t Key[16]);

}  // namespace dk
