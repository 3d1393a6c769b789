/*
 * Carries the settings between the registry, files.dat and a TConfig, and turns typed passwords
 * into the bytes that are checked or kept. Loading reads the registry before the list, because the
 * root found there names the folder of files.dat. A successful login and a password change both
 * end by replacing the shared LoginPassword. The digest's key is derived from the shift afresh for
 * each use and wiped right after it.
 */
#include "app/config.h"

#include <cstdint>
#include <vector>

#include <windows.h>

#include "app/help.h"
#include "app/password.h"
#include "app/safelisttext.h"
#include "base/wipe.h"
#include "classlib/Encoding.h"
#include "classlib/Registry.h"
#include "crypto/keydigest.h"

namespace dk {

TConfig config;

void ShiftKey(const TConfig& Record, uint8_t Key[16])
{
    std::string Bytes = AnsiAsSystem(Record.shift);
    KeyFromText(Key, 16, Bytes);
    SecureWipe(Bytes);
}

namespace {

// The key of Record's shift (see ShiftKey), wiped when it goes.
struct TShiftKey {
    explicit TShiftKey(const TConfig& Record) { ShiftKey(Record, Bytes); }
    ~TShiftKey() { SecureWipe(Bytes); }
    // A copy would be a second key in memory, so the key stays in this one object.
    TShiftKey(const TShiftKey&) = delete;
    TShiftKey& operator=(const TShiftKey&) = delete;
    uint8_t Bytes[16];
};

void KeepLoginPassword(const std::string& Bytes)
{
    // Assignment alone could free the old buffer unwiped, or leave the end of a longer old
    // password behind a shorter new one.
    SecureWipe(LoginPassword);
    LoginPassword = Bytes;
}

// The new password Text for Record; with LogInToo its bytes become
// LoginPassword as well.
void SetNewPassword(TConfig& Record, const std::string& Text, bool LogInToo)
{
    std::string Bytes = NewPasswordBytes(Text);
    WipeOnExit WipeBytes(Bytes);
    // The temporary key lives until the end of this statement: valid throughout Choose, wiped
    // before the next line.
    Record.password.Choose(Bytes, TShiftKey(Record).Bytes);
    // Reached only when nothing above raised, so a password that is turned down leaves
    // LoginPassword as it was.
    if (LogInToo) KeepLoginPassword(Bytes);
}

}  // namespace

void ChooseNewPassword(TConfig& Record, const std::string& Text) { SetNewPassword(Record, Text, false); }

void ChangePassword(TConfig& Record, const std::string& Text) { SetNewPassword(Record, Text, true); }

void UnprotectPassword(TConfig& Record) { Record.password.Unprotect(TShiftKey(Record).Bytes); }

bool LogIn(const TConfig& Record, const std::string& Text)
{
    std::string Bytes = AnsiAsSystem(Text);
    WipeOnExit WipeBytes(Bytes);
    if (!Record.password.Accepts(Bytes)) return false;
    KeepLoginPassword(Bytes);
    return true;
}

std::string SafeListFileName(const TConfig& Record)
{
    // No separator is added: "C:\Safe\" gives "C:\Safe\files.dat", but "C:\Safe" would give
    // "C:\Safefiles.dat".
    return (Record.root.empty() ? ExecutableFolder() : Record.root) + SafeListName;
}

std::string HelpFileName() { return config.root + HelpName; }

void LoadSettings(TConfig& Record, TStringList& SafeList)
{
    // Everything is read into copies first, so that a failure leaves the
    // caller's record and list as they were.
    TConfig Loaded = Record;
    {
        TRegistry Registry(HKEY_CURRENT_USER);
        if (Registry.OpenKey(SettingsKey, true)) {
            Loaded.root = Registry.ValueExists(RootValue) ? Registry.ReadString(RootValue) : ExecutableFolder();
            Loaded.password =
                TPasswordRecord(Registry.ValueExists(HashValue) ? Registry.ReadString(HashValue) : std::string());
            Loaded.mask = Registry.ValueExists(MaskValue) ? Registry.ReadBool(MaskValue) : false;
            Loaded.shift =
                Registry.ValueExists(ShiftValue) ? Registry.ReadString(ShiftValue) : std::string(DefaultShift);
        }
    }

    // Takes Loaded, not Record, so that the list comes from the root just read.
    LoadSafeList(Loaded, SafeList);
    Record = std::move(Loaded);
}

void LoadSafeList(const TConfig& Record, TStringList& SafeList)
{
    const std::string FileName = SafeListFileName(Record);
    // Without a file the caller's list keeps its entries; it is not emptied.
    if (!FileExists(FileName)) return;
    TStringList Entries;
    Entries.SetText(SafeListText(ReadFileBytes(FileName), AnsiToUtf8));
    SafeList = std::move(Entries);
}

void SaveRecord(const TConfig& Record)
{
    TRegistry Registry(HKEY_CURRENT_USER);
    // A missing key is no error here, so SaveSettings still goes on to the list.
    if (!Registry.OpenKey(SettingsKey, false)) return;
    Registry.WriteString(RootValue, Record.root);
    Registry.WriteString(HashValue, Record.password.Stored());
    Registry.WriteBool(MaskValue, Record.mask);
    Registry.WriteString(ShiftValue, Record.shift);
}

void SaveSafeList(const TConfig& Record, const TStringList& SafeList)
{
    SaveFileContents(SafeListFileName(Record), SafeListBytes(SafeList.Text(), AnsiExact));
}

void SaveSettings(const TConfig& Record, const TStringList& SafeList)
{
    SaveRecord(Record);
    SaveSafeList(Record, SafeList);
}

}  // namespace dk
