/*
 * Keeps one key open below a root and reads or writes its values, converting names and texts
 * between UTF-8 and UTF-16 at each call. A key has to be opened before values are used: without
 * one, reads fail and writes throw. Both string readers share QueryString, which reports an
 * outcome and leaves it to them to throw or return false; both writers end in WriteData. DeleteKey
 * starts from the root and does not touch the open key.
 */
#include "classlib/Registry.h"

#include <vector>

#include "classlib/Encoding.h"
#include "classlib/Exceptions.h"

namespace dk {

namespace {

[[noreturn]] void RaiseInvalidType(const std::string& Name)
{
    throw Exception(FormatText("Invalid data type for '%s'", {Name}));
}

[[noreturn]] void RaiseGetFailed(const std::string& Name)
{
    throw Exception(FormatText("Failed to get data for '%s'", {Name}));
}

}  // namespace

void TRegistry::SetRootKey(HKEY RootKey)
{
    // A key opened below the old root must not stay current under the new one.
    CloseKey();
    FRootKey = RootKey;
}

bool TRegistry::OpenKey(const std::string& Path, bool CanCreate)
{
    // Closing first means that a failed open leaves no key at all, so later calls cannot reach the
    // former key by mistake.
    CloseKey();
    HKEY Key = nullptr;
    LONG Status;
    if (CanCreate)
        Status = RegCreateKeyExW(FRootKey, WideText(Path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_READ | KEY_WRITE, nullptr, &Key, nullptr);
    else Status = RegOpenKeyExW(FRootKey, WideText(Path).c_str(), 0, KEY_READ | KEY_WRITE, &Key);
    // Both calls ask for KEY_WRITE, so a key the user may only read ends here too.
    if (Status != ERROR_SUCCESS) return false;
    FCurrentKey.Reset(Key);
    return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& Path)
{
    CloseKey();
    HKEY Key = nullptr;
    if (RegOpenKeyExW(FRootKey, WideText(Path).c_str(), 0, KEY_READ, &Key) != ERROR_SUCCESS) return false;
    FCurrentKey.Reset(Key);
    return true;
}

void TRegistry::CloseKey() { FCurrentKey.Reset(); }

bool TRegistry::DeleteKey(const std::string& Path)
{
    return RegDeleteKeyW(FRootKey, WideText(Path).c_str()) == ERROR_SUCCESS;
}

bool TRegistry::ValueExists(const std::string& Name) const
{
    // With no buffer and no size, the call only tells whether the value is there.
    return FCurrentKey && RegQueryValueExW(FCurrentKey.Get(), WideText(Name).c_str(), nullptr, nullptr, nullptr,
                                           nullptr) == ERROR_SUCCESS;
}

// Starts with room for 256 characters and repeats the query until the value fits. Value is
// assigned only on success.
TRegistry::TRead TRegistry::QueryString(const std::string& Name, std::string& Value) const
{
    if (!FCurrentKey) return TRead::Failed;
    const std::wstring WideName = WideText(Name);
    std::vector<wchar_t> Buffer(256);
    for (;;) {
        DWORD Type = REG_NONE;
        DWORD Size = static_cast<DWORD>(Buffer.size() * sizeof(wchar_t));
        const LONG Status = RegQueryValueExW(FCurrentKey.Get(), WideName.c_str(), nullptr, &Type,
                                             reinterpret_cast<BYTE*>(Buffer.data()), &Size);
        if (Status == ERROR_FILE_NOT_FOUND) return TRead::WrongType;
        // The type is known even when the buffer was too small, so a large value of another type
        // is refused before the buffer grows for it.
        if (Status == ERROR_SUCCESS || Status == ERROR_MORE_DATA) {
            if (Type != REG_SZ && Type != REG_EXPAND_SZ) return TRead::WrongType;
        }
        // Size is in bytes. The extra character covers an odd count: 1001 bytes give 501
        // characters, which is 1002 bytes.
        if (Status == ERROR_MORE_DATA) {
            // The value may grow between two calls: ask again with its new size.
            Buffer.resize(static_cast<size_t>(Size) / sizeof(wchar_t) + 1);
            continue;
        }
        if (Status != ERROR_SUCCESS) return TRead::Failed;
        // Stored strings need not end in a NUL, so the scan stops at the returned size as well:
        // "abc" with its NUL is 8 bytes, Count 4, Length 3.
        const size_t Count = Size / sizeof(wchar_t);
        size_t Length = 0;
        while (Length < Count && Buffer[Length] != L'\0') ++Length;
        Value = Utf8Text(std::wstring_view(Buffer.data(), Length));
        return TRead::Done;
    }
}

std::string TRegistry::ReadString(const std::string& Name) const
{
    std::string Value;
    switch (QueryString(Name, Value)) {
    case TRead::Done:
        return Value;
    // The helper never returns, so this case does not run into the next.
    case TRead::WrongType:
        RaiseInvalidType(Name);
    case TRead::Failed:
        break;
    }
    RaiseGetFailed(Name);
}

bool TRegistry::TryReadString(const std::string& Name, std::string& Value) const
{
    try {
        std::string Read;
        if (QueryString(Name, Read) != TRead::Done) return false;
        Value = std::move(Read);
        return true;
    } catch (const EConvertError&) {
        return false;
    }
}

int32_t TRegistry::ReadInteger(const std::string& Name) const
{
    if (!FCurrentKey) RaiseGetFailed(Name);
    DWORD Type = REG_NONE;
    DWORD Value = 0;
    // Holds the room available on the way in and the stored size on the way out.
    DWORD Size = sizeof Value;
    const LONG Status = RegQueryValueExW(FCurrentKey.Get(), WideText(Name).c_str(), nullptr, &Type,
                                         reinterpret_cast<BYTE*>(&Value), &Size);
    if (Status == ERROR_FILE_NOT_FOUND) RaiseInvalidType(Name);
    // Data longer than four bytes gives ERROR_MORE_DATA; checking the type first makes a long
    // string raise the type message, not the read failure.
    if (Status == ERROR_SUCCESS || Status == ERROR_MORE_DATA) {
        if (Type != REG_DWORD || Size != sizeof Value) RaiseInvalidType(Name);
    }
    if (Status != ERROR_SUCCESS) RaiseGetFailed(Name);
    // The 32 bits are kept as they are: 0xFFFFFFFF reads as -1, and WriteInteger stores -1 the
    // same way.
    return static_cast<int32_t>(Value);
}

void TRegistry::WriteData(const std::string& Name, DWORD Type, const void* Data, DWORD Size)
{
    if (!FCurrentKey || RegSetValueExW(FCurrentKey.Get(), WideText(Name).c_str(), 0, Type,
                                       static_cast<const BYTE*>(Data), Size) != ERROR_SUCCESS)
        throw Exception(FormatText("Failed to set data for '%s'", {Name}));
}

void TRegistry::WriteString(const std::string& Name, const std::string& Value)
{
    // The stored data holds the terminating NUL, as REG_SZ values should.
    const std::wstring Wide = WideText(Value);
    // The size is in bytes: "abc" takes (3 + 1) * 2 = 8.
    WriteData(Name, REG_SZ, Wide.c_str(), static_cast<DWORD>((Wide.size() + 1) * sizeof(wchar_t)));
}

void TRegistry::WriteInteger(const std::string& Name, int32_t Value)
{
    const DWORD Data = static_cast<DWORD>(Value);
    WriteData(Name, REG_DWORD, &Data, sizeof Data);
}

}  // namespace dk
