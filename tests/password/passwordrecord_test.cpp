// The password record from every start the settings can give it, through
// every thing the program does with it: what it would store, whether a
// login is accepted, and the key the files are then ciphered with.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Hex.h"
#include "app/names.h"
#include "app/passwordrecord.h"
#include "classlib/Exceptions.h"
#include "classlib/Streams.h"
#include "crypto/CryptoAPI.h"
#include "crypto/base64text.h"
#include "crypto/keydigest.h"

namespace dk {
namespace {

using test::ToHex;

// The key that protects the stored digest (of the default key text, as
// its bytes), and another one (`shift` changed behind the program's back).
struct TKey {
    explicit TKey(const std::string& Text) { KeyFromText(Bytes, 16, Text); }
    uint8_t Bytes[16];
};
const TKey Shift(DefaultShift);
const TKey OtherShift("another shift");

std::string DigestOf(const std::string& Bytes)
{
    std::string Digest;
    DigestText(DigestMD5, Bytes, Digest);
    return Digest;
}

std::string Protect(const std::string& Text, const TKey& Key = Shift)
{
    std::string Result;
    CipherString(Text, Key.Bytes, 16, true, Result);
    return Result;
}

// Base64 of Text, or the bytes of the Base64 text Text.
std::string Base64(const std::string& Text, bool Encode)
{
    TMemoryStream In, Out;
    In.WriteFully(Text.data(), Text.size());
    In.SetPosition(0);
    if (Encode) Base64EncodeStream(In, Out);
    else Base64DecodeStream(In, Out);
    return std::string(Out.Data().begin(), Out.Data().end());
}

// The protected digest of "pw" as another writer may have encoded it: its
// bytes in two padded pieces, which read back as the same bytes.
std::string ProtectedInTwoPieces()
{
    const std::string Bytes = Base64(Protect(DigestOf("pw")), false);
    const size_t Cut = Bytes.size() - 1;
    return Base64(Bytes.substr(0, Cut), true) + Base64(Bytes.substr(Cut), true);
}

// The file keys of the passwords below, as dkcrypt key prints them.
const char KeyOfPw[] = "bcffa27228759119aea6b39a55570760";
const char KeyOfNew[] = "533515974fe9cc61be6fda6897bfbc48";
const char KeyOfEmpty[] = "0bd132aa831c56ac1f92e61084a342d2";

enum class TAction {
    Nothing,  // the record as it came from the settings
    Login,    // the login opens (Unprotect under Shift) and Password is typed
    Choose,   // a new Password is set (the set-up, the settings window)
};

struct TCase {
    const char* What;
    std::string Start;  // the settings' value `hash`
    TAction Action;
    std::string Password;
    // What is seen afterwards:
    const char* Raised;   // by the login's opening; "" for nothing
    std::string Stored;   // what would be written to the settings
    bool Set;             // a password is set: no set-up at the next start
    bool Accepted;        // the login takes Password (for Choose: at once)
    const char* FileKey;  // the files' key then, in hex; "" for none
};

TEST(PasswordRecord, FromEveryStartThroughEveryAction)
{
    const std::string Pw = Protect(DigestOf("pw"));
    const std::string New = Protect(DigestOf("new"));
    const TCase Cases[] = {
        // No password yet: the set-up runs, and the empty password is one.
        {"none, as it came", "", TAction::Nothing, "", "", "", false, false, ""},
        {"none, a new password", "", TAction::Choose, "new", "", New, true, true, KeyOfNew},
        {"none, the empty password", "", TAction::Choose, "", "", Protect(DigestOf("")), true, true, KeyOfEmpty},

        // The digest of "pw", protected: as every version since stores it.
        {"protected, as it came", Pw, TAction::Nothing, "pw", "", Pw, true, false, ""},
        {"protected, the right password", Pw, TAction::Login, "pw", "", Pw, true, true, KeyOfPw},
        {"protected, another letter case", Pw, TAction::Login, "PW", "", Pw, true, false, ""},
        {"protected, a blank after it", Pw, TAction::Login, "pw ", "", Pw, true, false, ""},
        {"protected, the empty password", Pw, TAction::Login, "", "", Pw, true, false, ""},
        {"protected, a new password", Pw, TAction::Choose, "new", "", New, true, true, KeyOfNew},

        // The same bytes written otherwise: stored afresh once logged in.
        {"protected in two pieces, as it came", ProtectedInTwoPieces(), TAction::Nothing, "pw", "",
         ProtectedInTwoPieces(), true, false, ""},
        {"protected in two pieces, the right password", ProtectedInTwoPieces(), TAction::Login, "pw", "", Pw, true,
         true, KeyOfPw},

        // Stored text that is not protected text: shown as the login opens,
        // which then checks against the text as it is.
        {"not Base64, as it came", "not*base64", TAction::Nothing, "pw", "", "not*base64", true, false, ""},
        {"not Base64, a login", "not*base64", TAction::Login, "pw", "Invalid Base64 Character", Protect("not*base64"),
         true, false, ""},
        {"a digest stored unprotected, the right password", DigestOf("pw"), TAction::Login, "pw", "Invalid file format",
         Pw, true, true, KeyOfPw},
        {"a digest stored unprotected, a wrong password", DigestOf("pw"), TAction::Login, "PW", "Invalid file format",
         Pw, true, false, ""},
        {"protected under another key, the right password", Protect(DigestOf("pw"), OtherShift), TAction::Login, "pw",
         "Invalid file format", Protect(Protect(DigestOf("pw"), OtherShift)), true, false, ""},

        // The protected text of nothing: no password matches it, and it
        // would be stored empty.
        {"an empty digest protected, the empty password", Protect(""), TAction::Login, "", "", "", false, false, ""},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.What);
        TPasswordRecord Record(Case.Start);
        std::string Raised;
        switch (Case.Action) {
        case TAction::Nothing:
            break;
        case TAction::Login:
            try {
                Record.Unprotect(Shift.Bytes);
            } catch (const Exception& e) {
                Raised = e.what();
            }
            break;
        case TAction::Choose:
            Record.Choose(Case.Password, Shift.Bytes);
            break;
        }
        const bool Accepted = Record.Accepts(Case.Password);
        std::string FileKey;
        if (Accepted || Case.Action == TAction::Choose) {
            uint8_t Key[16];
            PasswordFileKey(Case.Password, Key);
            FileKey = ToHex(Key, 16);
        }

        EXPECT_EQ(Raised, Case.Raised);
        EXPECT_EQ(Record.Stored(), Case.Stored);
        EXPECT_EQ(Record.IsSet(), Case.Set);
        EXPECT_EQ(Accepted, Case.Accepted);
        EXPECT_EQ(FileKey, Case.FileKey);
        if (Case.Accepted) {
            EXPECT_EQ(Record.Digest(), DigestOf(Case.Password)) << "the digest is kept as text";
        }
    }
}

}  // namespace
}  // namespace dk
