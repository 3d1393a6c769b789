// Raw registry access for the settings tests, independent of TRegistry, and
// a fixture that gives each test a clean key and a temporary folder. Keys
// are named in ASCII. SetRaw and GetRaw go through the 8-bit functions on
// purpose: they read and write values as older versions of the program did.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include <windows.h>

#include "TempFolder.h"

namespace dk::test {

inline std::wstring KeyName(const std::string& Path) { return std::wstring(Path.begin(), Path.end()); }

inline void DeleteKeyTree(const std::string& Path) { RegDeleteTreeW(HKEY_CURRENT_USER, KeyName(Path).c_str()); }

inline bool KeyExists(const std::string& Path)
{
    HKEY Key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, KeyName(Path).c_str(), 0, KEY_READ, &Key) != ERROR_SUCCESS) return false;
    RegCloseKey(Key);
    return true;
}

inline void CreateKey(const std::string& Path)
{
    HKEY Key;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_CURRENT_USER, KeyName(Path).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &Key, nullptr),
        ERROR_SUCCESS);
    RegCloseKey(Key);
}

inline DWORD ValueCount(const std::string& Path)
{
    HKEY Key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, KeyName(Path).c_str(), 0, KEY_READ, &Key) != ERROR_SUCCESS) return DWORD(-1);
    DWORD Count = 0;
    RegQueryInfoKeyW(Key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &Count, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(Key);
    return Count;
}

// Sets a value of any type, creating the key.
inline void SetRaw(const std::string& Path, const std::string& Name, DWORD Type, const void* Data, DWORD Size)
{
    HKEY Key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, Path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &Key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(Key, Name.c_str(), 0, Type, static_cast<const BYTE*>(Data), Size), ERROR_SUCCESS);
    RegCloseKey(Key);
}

inline void SetRawString(const std::string& Path, const std::string& Name, const std::string& Value)
{
    SetRaw(Path, Name, REG_SZ, Value.c_str(), DWORD(Value.size() + 1));
}

inline void SetRawDword(const std::string& Path, const std::string& Name, DWORD Value)
{
    SetRaw(Path, Name, REG_DWORD, &Value, sizeof Value);
}

struct RawValue {
    DWORD Type = REG_NONE;
    std::string Bytes;  // as stored, a string with its NUL
    bool Exists = false;
};

// The value as the 8-bit registry functions give it: what older versions of
// the program, which read and wrote through them, saw and stored.
inline RawValue GetRaw(const std::string& Path, const std::string& Name)
{
    RawValue Result;
    HKEY Key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, Path.c_str(), 0, KEY_READ, &Key) != ERROR_SUCCESS) return Result;
    DWORD Size = 0;
    if (RegQueryValueExA(Key, Name.c_str(), nullptr, &Result.Type, nullptr, &Size) == ERROR_SUCCESS) {
        Result.Bytes.resize(Size);
        RegQueryValueExA(Key, Name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(Result.Bytes.data()), &Size);
        Result.Exists = true;
    }
    RegCloseKey(Key);
    return Result;
}

// The value as stored: a string in UTF-16 with its NUL.
inline RawValue GetRawWide(const std::string& Path, const std::wstring& Name)
{
    RawValue Result;
    HKEY Key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, KeyName(Path).c_str(), 0, KEY_READ, &Key) != ERROR_SUCCESS) return Result;
    DWORD Size = 0;
    if (RegQueryValueExW(Key, Name.c_str(), nullptr, &Result.Type, nullptr, &Size) == ERROR_SUCCESS) {
        Result.Bytes.resize(Size);
        RegQueryValueExW(Key, Name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(Result.Bytes.data()), &Size);
        Result.Exists = true;
    }
    RegCloseKey(Key);
    return Result;
}

// Each test starts without TestKey and with an empty folder of its own
// (Folder, ending with "\"); both are removed afterwards.
class RegistryTest : public ::testing::Test {
protected:
    explicit RegistryTest(std::string Key) : TestKey(std::move(Key)) {}

    void SetUp() override
    {
        DeleteKeyTree(TestKey);
        ASSERT_FALSE(KeyExists(TestKey));
    }

    void TearDown() override { DeleteKeyTree(TestKey); }

    const std::string TestKey;
    TTempFolder Temp{"settings"};
    const std::string Folder = Temp.Path();
};

}  // namespace dk::test
