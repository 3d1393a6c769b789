#include "app/config.h"

#include <cstdint>
#include <vector>

#include <windows.h>

#include "classlib/Registry.h"
#include "crypto/base64text.h"
#include "crypto/keydigest.h"
#include "crypto/wipe.h"

namespace dk {

TConfig config;

namespace {

bool FileExists(const std::string& FileName)
{
    const DWORD Attributes = GetFileAttributesA(FileName.c_str());
    return Attributes != INVALID_FILE_ATTRIBUTES && !(Attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::string ExecutableFolder()
{
    std::vector<char> Buffer(MAX_PATH);
    for (;;) {
        const DWORD Length = GetModuleFileNameA(nullptr, Buffer.data(), static_cast<DWORD>(Buffer.size()));
        if (Length == 0) return std::string();
        if (Length < Buffer.size()) {
            const std::string Path(Buffer.data(), Length);
            const size_t Cut = Path.find_last_of("\\:");
            return Cut == std::string::npos ? std::string() : Path.substr(0, Cut + 1);
        }
        Buffer.resize(Buffer.size() * 2);  // the name was cut short
    }
}

std::string SafeListFileName(const TConfig& Record)
{
    return (Record.root.empty() ? ExecutableFolder() : Record.root) + "files.dat";
}

void LoadSettings(TConfig& Record, TStringList& SafeList)
{
    // Everything is read into copies first, so that a failure leaves the
    // caller's record and list as they were.
    TConfig Loaded = Record;
    {
        TRegistry Registry(HKEY_CURRENT_USER);
        if (Registry.OpenKey(SettingsKey, true)) {
            Loaded.root = Registry.ValueExists("root") ? Registry.ReadString("root") : ExecutableFolder();
            Loaded.hash = Registry.ValueExists("hash") ? Registry.ReadString("hash") : std::string();
            Loaded.mask = Registry.ValueExists("mask") ? Registry.ReadBool("mask") : false;
            Loaded.shift = Registry.ValueExists("shift") ? Registry.ReadString("shift") : std::string(DefaultShift);
        }
    }

    const std::string FileName = SafeListFileName(Loaded);
    if (FileExists(FileName)) {
        TStringList Entries;
        Entries.LoadFromFile(FileName);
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
        KeyFromText(Key, sizeof Key, Record.shift);
        CipherString(Record.hash, Key, sizeof Key, true, StoredHash);
    }

    {
        TRegistry Registry(HKEY_CURRENT_USER);
        if (Registry.OpenKey(SettingsKey, false)) {
            Registry.WriteString("root", Record.root);
            Registry.WriteString("hash", StoredHash);
            Registry.WriteBool("mask", Record.mask);
            Registry.WriteString("shift", Record.shift);
        }
    }

    SafeList.SaveToFile(SafeListFileName(Record));
}

}  // namespace dk
