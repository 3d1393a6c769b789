// The wrapper over the registry's wide API, with names and texts in UTF-8:
// one root key, at most one open key below it, typed reads and writes of
// its values. The open key is closed by CloseKey, by opening another key,
// or by the destructor. Reads come in two forms: one that raises an
// exception saying what went wrong, for settings the program cannot do
// without, and TryReadString, which says only whether it read a value, for
// code that must not throw (a COM server's exports) or has a fallback.
#pragma once

#include <cstdint>
#include <string>

#include <windows.h>

#include "classlib/Handles.h"

namespace dk {

class TRegistry {
public:
    explicit TRegistry(HKEY RootKey = HKEY_CURRENT_USER) : FRootKey(RootKey) {}
    ~TRegistry() { CloseKey(); }
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    HKEY RootKey() const { return FRootKey; }
    // Closes the open key, if any, and uses another root from now on.
    void SetRootKey(HKEY RootKey);
    // The open key, or nullptr.
    HKEY CurrentKey() const { return FCurrentKey.Get(); }

    // Opens Path below the root key for reading and writing, first closing
    // the key that was open. With CanCreate a missing key (and any missing
    // key above it) is created. Returns whether a key is open now.
    bool OpenKey(const std::string& Path, bool CanCreate);
    // Opens an existing key for reading only (a key the user may read but
    // not change opens too). Returns whether a key is open now.
    bool OpenKeyReadOnly(const std::string& Path);
    void CloseKey();
    // Deletes the key Path below the root key, which must have no subkeys;
    // false when it could not (a missing key included).
    bool DeleteKey(const std::string& Path);

    // Whether the open key has a value of that name (of any type). Value
    // names are matched without regard to case by the system.
    bool ValueExists(const std::string& Name) const;

    // Typed reads. A value of another registry type, or a missing value,
    // raises Exception "Invalid data type for '%s'"; any other failure
    // raises "Failed to get data for '%s'". Strings are REG_SZ or
    // REG_EXPAND_SZ (taken as stored, not expanded) and end at their first
    // NUL; numbers are REG_DWORD; a Boolean is any non-zero number.
    std::string ReadString(const std::string& Name) const;
    int32_t ReadInteger(const std::string& Name) const;
    bool ReadBool(const std::string& Name) const { return ReadInteger(Name) != 0; }
    // The same string read without an exception: false, leaving Value as it
    // was, when the value is missing, has another type, cannot be read or
    // is not valid UTF-16 text.
    bool TryReadString(const std::string& Name, std::string& Value) const;

    // Writes REG_SZ, REG_DWORD, and REG_DWORD 1 or 0. A failure (no open
    // key, the key deleted meanwhile, access denied) raises Exception
    // "Failed to set data for '%s'".
    void WriteString(const std::string& Name, const std::string& Value);
    void WriteInteger(const std::string& Name, int32_t Value);
    void WriteBool(const std::string& Name, bool Value) { WriteInteger(Name, Value ? 1 : 0); }

private:
    enum class TRead { Done, WrongType, Failed };
    // Reads a string value into Value; raises EConvertError for a text that
    // is not valid UTF-16.
    TRead QueryString(const std::string& Name, std::string& Value) const;
    void WriteData(const std::string& Name, DWORD Type, const void* Data, DWORD Size);

    HKEY FRootKey;
    TRegKey FCurrentKey;
};

}  // namespace dk
