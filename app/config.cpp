#include "app/config.h"

#include <cstdint>
#include <vector>

#include <windows.h>

#include "app/help.h"
#include "base/wipe.h"
#include "classlib/Encoding.h"
#include "classlib/Registry.h"
#include "crypto/base64text.h"
#include "crypto/keydigest.h"

namespace dk {

TConfig config;

namespace {

constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";

// The entries of files.dat as UTF-8 text.
std::string DecodeSafeList(std::string Bytes)
{
    Bytes.resize(std::min(Bytes.size(), Bytes.find('\0')));
    if (Bytes.starts_with(Utf8Mark)) {
        Bytes.erase(0, Utf8Mark.size());
        if (!IsValidUtf8(Bytes)) throw EConvertError("Invalid UTF-8 text");
        return Bytes;
    }
    return AnsiToUtf8(Bytes);
}

std::string EncodeSafeList(const std::string& Text)
{
    std::string Ansi;
    if (AnsiExact(Text, Ansi)) return Ansi;
    return std::string(Utf8Mark) + Text;
}

}  // namespace

void ShiftKey(const TConfig& Record, uint8_t Key[16])
{
    std::string Bytes = AnsiAsSystem(Record.shift);
    KeyFromText(Key, 16, Bytes);
    SecureWipe(Bytes);
}

std::string SafeListFileName(const TConfig& Record)
{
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
            Loaded.hash = Registry.ValueExists(HashValue) ? Registry.ReadString(HashValue) : std::string();
            Loaded.mask = Registry.ValueExists(MaskValue) ? Registry.ReadBool(MaskValue) : false;
            Loaded.shift =
                Registry.ValueExists(ShiftValue) ? Registry.ReadString(ShiftValue) : std::string(DefaultShift);
        }
    }

    const std::string FileName = SafeListFileName(Loaded);
    if (FileExists(FileName)) {
        TStringList Entries;
        Entries.SetText(DecodeSafeList(ReadFileBytes(FileName)));
        Record = std::move(Loaded);
        SafeList = std::move(Entries);
    } else {
        Record = std::move(Loaded);
    }
}

void SaveSettings(const TConfig& Record, const TStringList& SafeList)
{
    // An empty digest stays empty: its protected text would be taken for a
    // password at the next start, one that no typed password matches.
    std::string StoredHash;
    if (!Record.hash.empty()) {
        uint8_t Key[16];
        WipeOnExit WipeKey(Key);
        ShiftKey(Record, Key);
        CipherString(Record.hash, Key, sizeof Key, true, StoredHash);
    }

    {
        TRegistry Registry(HKEY_CURRENT_USER);
        if (Registry.OpenKey(SettingsKey, false)) {
            Registry.WriteString(RootValue, Record.root);
            Registry.WriteString(HashValue, StoredHash);
            Registry.WriteBool(MaskValue, Record.mask);
            Registry.WriteString(ShiftValue, Record.shift);
        }
    }

    SaveFileContents(SafeListFileName(Record), EncodeSafeList(SafeList.Text()));
}

}  // namespace dk
