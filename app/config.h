// The settings record and its storage: the record lives in one registry key
// of the current user, the safe list in the text file files.dat in the
// folder `root`.
#pragma once

#include <cstdint>
#include <string>

#include "app/names.h"
#include "app/passwordrecord.h"
#include "classlib/Files.h"
#include "classlib/StringLists.h"

namespace dk {

struct TConfig {
    // The administration password as the value `hash` keeps it: its digest
    // in protected form, empty while none is set (see TPasswordRecord).
    TPasswordRecord password;
    // The login field shows '*' for every typed character.
    bool mask = false;
    // Folder of files.dat, of the help file and of the program; ends with "\".
    std::string root;
    // Text from which the key that protects the password's digest is made.
    std::string shift;
};

// The process-wide settings.
extern TConfig config;

// The 16-byte key that protects the stored digest: the key digest of
// `shift` in the system's ANSI code page, the bytes that the registry has
// always handed the program for it (a best-fit form where a character has
// no exact one), so that digests stored before still unprotect.
void ShiftKey(const TConfig& Record, uint8_t Key[16]);

// A new administration password for Record, Text as typed in the set-up:
// its bytes in the system's ANSI code page (raising as NewPasswordBytes
// does when the code page cannot hold it exactly, the record unchanged),
// whose digest the record keeps, protected under the key of `shift`.
void ChooseNewPassword(TConfig& Record, const std::string& Text);

// The same in the settings window, where the user is logged in already: the
// new password's bytes also become LoginPassword.
void ChangePassword(TConfig& Record, const std::string& Text);

// The login's opening: the digest that logins are checked against, from
// the stored text under the key of `shift`. Raises, as
// TPasswordRecord::Unprotect does, when the stored text is not protected
// text; the login still checks against that text then.
void UnprotectPassword(TConfig& Record);

// A login with Text as typed: whether it is Record's password, in the bytes
// that the system's 8-bit edit field has always given for it, so that
// passwords set by earlier versions keep working. When it is, those bytes
// become LoginPassword.
bool LogIn(const TConfig& Record, const std::string& Text);

// The file that holds the safe list: `root` followed by "files.dat", joined
// as they are. With an empty `root` (the settings key could not be opened)
// it is files.dat in the executable's folder, so that loading and saving
// agree whatever the current folder is at the time.
std::string SafeListFileName(const TConfig& Record);

// The help file of the main window and the wizard: in the folder `root` of
// the process-wide settings.
std::string HelpFileName();

// Opens the settings key, creating it when missing, and reads root, hash,
// mask and shift, each value that is missing taking its default. When the
// key cannot be opened the record's fields stay as they are. Then SafeList
// is replaced by the entries of files.dat when that file exists.
// A value of the wrong type or an unreadable files.dat raises; Record and
// SafeList are then left unchanged.
void LoadSettings(TConfig& Record, TStringList& SafeList);

// Replaces SafeList by the entries of files.dat in the folder of Record,
// when that file exists. Raises the file layer's error when it cannot be
// read; SafeList is then left unchanged.
void LoadSafeList(const TConfig& Record, TStringList& SafeList);

// Writes root, the password's stored text as `hash`, mask and shift (in
// that order) to the settings key if it exists (it is not created). A
// failing write raises "Failed to set data for '%s'"; values written before
// it stay.
void SaveRecord(const TConfig& Record);

// Writes SafeList to files.dat: in the ANSI code page when every entry
// converts exactly, otherwise as UTF-8 with the byte-order mark. The file is
// replaced whole or not at all (see SaveFileContents); a files.dat that
// cannot be written raises the file layer's error.
void SaveSafeList(const TConfig& Record, const TStringList& SafeList);

// The exit sequence's save: SaveRecord, then SaveSafeList whether or not
// the key opened. When the record cannot be written, files.dat is not.
void SaveSettings(const TConfig& Record, const TStringList& SafeList);

}  // namespace dk
