/*
 * Checks TRegistry against the real registry of the current user, with the raw helpers of the
 * fixture as the independent witness. Data goes both ways: what the wrapper writes is read back
 * raw, to see its type and bytes, and what is planted raw is read through the wrapper. A TRegistry
 * holds one open key at a time, and its reads and writes go to that key, so every test opens a key
 * first or checks what happens without one. Failures come as exceptions, whose texts are compared
 * because they name the value concerned.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "Raises.h"
#include "RegistryFixture.h"
#include "classlib/Exceptions.h"
#include "classlib/Registry.h"

namespace dk {
namespace {

using namespace dk::test;

class Registry : public RegistryTest {
protected:
    // The fixture deletes this key with everything below it before and after each test, so nothing
    // worth keeping may live there.
    Registry() : RegistryTest("Software\\Quorvane\\DorvaKess\\RegistryTest") {}
};

TEST_F(Registry, TypedValuesAreStoredWithTheirRegistryTypesAndReadBack)
{
    TRegistry Reg;
    // No test sets this root before opening TestKey: the raw helpers look below HKEY_CURRENT_USER
    // too, and both sides must see the same key.
    EXPECT_EQ(Reg.RootKey(), HKEY_CURRENT_USER);
    ASSERT_TRUE(Reg.OpenKey(TestKey, true)) << "the key and the keys above it are created";
    ASSERT_NE(Reg.CurrentKey(), nullptr);

    const std::string Long(5000, 'L');  // beyond any first guess of a buffer
    const struct {
        std::string Text;
        std::wstring Stored;
    } Strings[] = {
        {"", L""},
        {"C:\\Program Files\\Dorva Kess\\", L"C:\\Program Files\\Dorva Kess\\"},
        {"\u00c4\u00e9\u00ff", L"\u00c4\u00e9\u00ff"},
        {"\u03a9mega \u65e5\u672c \U0001F600", L"\u03a9mega \u65e5\u672c \U0001F600"},
        {Long, std::wstring(5000, L'L')},
    };
    for (const auto& [Text, Stored] : Strings) {
        // Each pass overwrites the same value, so a text also has to replace the type, length and
        // bytes of the one before it.
        Reg.WriteString("text", Text);
        EXPECT_EQ(Reg.ReadString("text"), Text);
        const RawValue Raw = GetRawWide(TestKey, L"text");
        EXPECT_EQ(Raw.Type, DWORD(REG_SZ));
        // The size counts 16-bit units and includes the NUL that c_str() supplies: the empty text
        // takes 2 bytes, the long one (5000 + 1) * 2 = 10002. U+1F600 counts as two units.
        EXPECT_EQ(Raw.Bytes, std::string(reinterpret_cast<const char*>(Stored.c_str()), (Stored.size() + 1) * 2))
            << "stored in UTF-16 with its terminating NUL";
    }

    // A value that an older version stored through the 8-bit functions reads
    // as the same text, and the other way round.
    SetRaw(TestKey, "old", REG_SZ, "caf\xe9", 5);
    // The 5 bytes are four characters and the NUL. E9 is é in code page 1252; this check and the
    // next need an ANSI code page that maps it so.
    EXPECT_EQ(Reg.ReadString("old"), "caf\u00e9");
    Reg.WriteString("new", "caf\u00e9");
    EXPECT_EQ(GetRaw(TestKey, "new").Bytes, std::string("caf\xe9", 5));

    // The negative numbers and both limits show that the unsigned DWORD carries all 32 bits and
    // the sign comes back: -1 is stored as FFFFFFFF.
    for (int32_t Number : {0, 1, -1, INT32_MAX, INT32_MIN}) {
        Reg.WriteInteger("number", Number);
        EXPECT_EQ(Reg.ReadInteger("number"), Number);
        EXPECT_EQ(GetRaw(TestKey, "number").Type, DWORD(REG_DWORD));
    }

    for (bool Flag : {true, false}) {
        Reg.WriteBool("flag", Flag);
        EXPECT_EQ(Reg.ReadBool("flag"), Flag);
        const RawValue Raw = GetRaw(TestKey, "flag");
        EXPECT_EQ(Raw.Type, DWORD(REG_DWORD));
        const DWORD Expected = Flag ? 1 : 0;
        EXPECT_EQ(Raw.Bytes, std::string(reinterpret_cast<const char*>(&Expected), 4));
    }
    SetRawDword(TestKey, "flag", 7);
    EXPECT_TRUE(Reg.ReadBool("flag")) << "any non-zero number is true";

    EXPECT_TRUE(Reg.ValueExists("text"));
    EXPECT_TRUE(Reg.ValueExists("TEXT")) << "value names are matched without regard to case";
    EXPECT_FALSE(Reg.ValueExists("absent"));
}

TEST_F(Registry, StringsAsOtherProgramsStoreThem)
{
    // The sizes make the cases: 3 leaves the NUL out, 6 takes in the inner NUL and the last one,
    // and 9 is eight characters with the NUL. Reading ends at the first NUL or, without one, at
    // the end of the data.
    SetRaw(TestKey, "no terminator", REG_SZ, "abc", 3);
    SetRaw(TestKey, "inner NUL", REG_SZ, "ab\0cd", 6);
    SetRaw(TestKey, "expandable", REG_EXPAND_SZ, "%TEMP%\\x", 9);
    TRegistry Reg;
    ASSERT_TRUE(Reg.OpenKey(TestKey, false));
    EXPECT_EQ(Reg.ReadString("no terminator"), "abc");
    EXPECT_EQ(Reg.ReadString("inner NUL"), "ab");
    EXPECT_EQ(Reg.ReadString("expandable"), "%TEMP%\\x") << "taken as stored";
}

TEST_F(Registry, ReadOfWrongTypeOrMissingValueNamesTheValue)
{
    const uint64_t Quad = 1;
    // In UTF-16 "1" and its NUL fill 4 bytes, just as a DWORD does, so only the type can tell them
    // apart. The 600-character text checks that data too long for a number gives the same message.
    SetRawString(TestKey, "text", "1");
    SetRawString(TestKey, "long text", std::string(600, 'x'));
    SetRawDword(TestKey, "number", 1);
    // These are the bytes of the DWORD 1 under another type, so the type must be checked. "short
    // number" is the reverse: the right type with 2 bytes instead of 4.
    SetRaw(TestKey, "binary", REG_BINARY, "\1\0\0\0", 4);
    SetRaw(TestKey, "quad", REG_QWORD, &Quad, sizeof Quad);
    SetRaw(TestKey, "short number", REG_DWORD, "\1\0", 2);

    TRegistry Reg;
    ASSERT_TRUE(Reg.OpenKey(TestKey, false));
    const struct {
        const char* Read;
        std::function<void()> Action;
        const char* Message;
    } Cases[] = {
        {"number as string", [&] { Reg.ReadString("number"); }, "Invalid data type for 'number'"},
        {"binary as string", [&] { Reg.ReadString("binary"); }, "Invalid data type for 'binary'"},
        {"text as integer", [&] { Reg.ReadInteger("text"); }, "Invalid data type for 'text'"},
        {"long text as integer", [&] { Reg.ReadInteger("long text"); }, "Invalid data type for 'long text'"},
        {"text as Boolean", [&] { Reg.ReadBool("text"); }, "Invalid data type for 'text'"},
        {"binary as integer", [&] { Reg.ReadInteger("binary"); }, "Invalid data type for 'binary'"},
        {"64-bit number as integer", [&] { Reg.ReadInteger("quad"); }, "Invalid data type for 'quad'"},
        {"2-byte DWORD as integer", [&] { Reg.ReadInteger("short number"); }, "Invalid data type for 'short number'"},
        {"missing string", [&] { Reg.ReadString("absent"); }, "Invalid data type for 'absent'"},
        {"missing integer", [&] { Reg.ReadInteger("absent"); }, "Invalid data type for 'absent'"},
    };
    // With a key open, a missing value gives the same message as one of the wrong type.
    for (const auto& Case : Cases) EXPECT_EQ(MessageOf(Case.Action), Case.Message) << Case.Read;
}

TEST_F(Registry, MissingKeyIsNotCreatedWhenNotAskedAndWritesThenFail)
{
    TRegistry Reg;
    EXPECT_FALSE(Reg.OpenKey(TestKey, false));
    EXPECT_FALSE(KeyExists(TestKey));
    EXPECT_EQ(Reg.CurrentKey(), nullptr);
    EXPECT_FALSE(Reg.ValueExists("x"));
    EXPECT_EQ(MessageOf([&] { Reg.WriteString("x", "y"); }), "Failed to set data for 'x'");
    EXPECT_EQ(MessageOf([&] { Reg.WriteBool("m", true); }), "Failed to set data for 'm'");
    // Without an open key the message is another one than for a missing value in an open key.
    EXPECT_EQ(MessageOf([&] { Reg.ReadString("x"); }), "Failed to get data for 'x'");
}

TEST_F(Registry, KeyRemovedWhileOpenMakesWritesFail)
{
    TRegistry Reg;
    ASSERT_TRUE(Reg.OpenKey(TestKey, true));
    Reg.WriteString("before", "1");
    // Reg still holds its handle here. The system refuses writes through a handle whose key has
    // been deleted, and the wrapper has to report that.
    DeleteKeyTree(TestKey);
    ASSERT_FALSE(KeyExists(TestKey));
    EXPECT_EQ(MessageOf([&] { Reg.WriteString("after", "2"); }), "Failed to set data for 'after'");
    EXPECT_EQ(MessageOf([&] { Reg.WriteInteger("after", 2); }), "Failed to set data for 'after'");
    EXPECT_FALSE(KeyExists(TestKey)) << "a write does not bring the key back";
    Reg.CloseKey();
    EXPECT_FALSE(Reg.OpenKey(TestKey, false));
}

TEST_F(Registry, OpeningAnotherKeyOrRootClosesTheFirst)
{
    TRegistry Reg;
    ASSERT_TRUE(Reg.OpenKey(TestKey + "\\a", true));
    Reg.WriteString("where", "a");
    // Opened without a CloseKey in between: the second "where" must land in b and leave the one in
    // a alone.
    ASSERT_TRUE(Reg.OpenKey(TestKey + "\\b", true));
    Reg.WriteString("where", "b");
    EXPECT_EQ(GetRaw(TestKey + "\\a", "where").Bytes, std::string("a", 2));
    EXPECT_EQ(GetRaw(TestKey + "\\b", "where").Bytes, std::string("b", 2));

    Reg.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_EQ(Reg.CurrentKey(), nullptr);
    // The same path exists below HKEY_CURRENT_USER at this point, so a root change without effect
    // would make this succeed.
    EXPECT_FALSE(Reg.OpenKey(TestKey + "\\a", false)) << "the key is looked up below the new root";
}

}  // namespace
}  // namespace dk
