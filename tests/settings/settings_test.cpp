/*
 * Runs LoadSettings and SaveSettings against the real registry and files in a temporary folder.
 * Root, hash, mask and shift are registry values; the safe list is a text file, files.dat, whose
 * place follows from root, so a load needs the registry before it can find the list. Loading
 * creates the key where it can, and changes record and list only when everything was read. Saving
 * writes the registry first and the file after it, and does not create the key, so tests that save
 * without loading first create it themselves. The hash is the password's digest protected under a
 * key made from shift.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "RegistryFixture.h"
#include "app/config.h"
#include "classlib/Encoding.h"
#include "classlib/Exceptions.h"
#include "crypto/base64text.h"
#include "crypto/keydigest.h"

namespace dk {
namespace {

using namespace dk::test;

const char Digest[] = "0cc175b9c0f1b6a831c399e269772661";  // digest text of "a"

class Settings : public RegistryTest {
protected:
    // LoadSettings and SaveSettings take no key path, so the tests work on SettingsKey itself;
    // whatever it holds is deleted before and after each test.
    Settings() : RegistryTest(SettingsKey) {}

    static std::vector<std::string> Entries(const TStringList& List) { return {List.begin(), List.end()}; }

    static bool FileExists(const std::string& Path) { return PathExists(Path); }

    // The stored value as text, without its terminating NUL.
    std::string Stored(const std::string& Name) const
    {
        // Read through the 8-bit functions, so non-ASCII text comes in the code page, not in
        // UTF-8. A missing value is reported and gives "", and the test goes on.
        const RawValue Raw = GetRaw(TestKey, Name);
        EXPECT_TRUE(Raw.Exists) << Name;
        EXPECT_EQ(Raw.Type, DWORD(REG_SZ)) << Name;
        return Raw.Bytes.substr(0, Raw.Bytes.find('\0'));
    }

    static std::string Unprotect(const std::string& Protected, const std::string& Shift)
    {
        // The key is made from the bytes of Shift just as given, without ShiftKey, so callers pass
        // them in the form they expect the program to have used. The false asks CipherString to
        // undo the protection; true applies it.
        uint8_t Key[16];
        KeyFromText(Key, 16, Shift);
        std::string Plain;
        CipherString(Protected, Key, 16, false, Plain);
        return Plain;
    }

    // The password chosen for c, as the set-up chooses it: its digest
    // protected under the key of c's shift.
    static void Choose(TConfig& c, const std::string& Password)
    {
        // The key comes from c.shift as it is now, so shift must be set before the password is
        // chosen.
        uint8_t Key[16];
        ShiftKey(c, Key);
        c.password.Choose(Password, Key);
    }

    // Password nullptr: none chosen.
    TConfig Record(const char* Password, bool Mask, const std::string& Shift) const
    {
        TConfig c;
        c.mask = Mask;
        c.root = Folder;
        c.shift = Shift;
        // This comes after shift is set, because Choose makes its key from it.
        if (Password) Choose(c, Password);
        return c;
    }
};

TEST_F(Settings, FirstStartCreatesTheKeyEmptyTakesDefaultsAndFirstExitWritesAllValues)
{
    TConfig c;
    TStringList SafeList;
    LoadSettings(c, SafeList);

    EXPECT_TRUE(KeyExists(TestKey));
    EXPECT_EQ(ValueCount(TestKey), 0u) << "loading writes no values";
    ASSERT_FALSE(c.root.empty());
    EXPECT_EQ(c.root.back(), '\\');
    // The default root is the folder of the running program, recognised by the test program
    // itself, which therefore has to be named settings_test.exe.
    EXPECT_TRUE(FileExists(c.root + "settings_test.exe")) << c.root << " is not the program's folder";
    EXPECT_EQ(c.password.Stored(), "");
    EXPECT_FALSE(c.mask);
    EXPECT_EQ(c.shift, DefaultShift);
    EXPECT_EQ(SafeList.Count(), 0u);

    // The set-up gives a password; the files of the safe go to this test's folder.
    Choose(c, "a");
    // Without this the save would write files.dat beside the test program, where the fixture does
    // not clean up.
    c.root = Folder;
    SaveSettings(c, SafeList);
    // The four are root, hash, mask and shift. They can be written because the load above created
    // the key.
    EXPECT_EQ(ValueCount(TestKey), 4u);
    EXPECT_EQ(Stored("root"), Folder);
    EXPECT_EQ(Unprotect(Stored("hash"), DefaultShift), Digest);
    EXPECT_EQ(GetRaw(TestKey, "mask").Type, DWORD(REG_DWORD));
    EXPECT_EQ(Stored("shift"), DefaultShift);
    EXPECT_TRUE(FileExists(Folder + "files.dat"));
    EXPECT_EQ(ReadBytes(Folder + "files.dat"), "") << "an empty list gives an empty file";
}

TEST_F(Settings, RoundTripStoresTheProtectedDigestAndTheSafeList)
{
    CreateKey(TestKey);  // saving does not create it
    // The second pass saves over the values and the file of the first, so mask must also go back
    // from true to false.
    for (bool Mask : {true, false}) {
        const TConfig Saved = Record("a", Mask, "my shift");
        TStringList SafeList;
        SafeList.Add("C:\\a\\x.txt");
        SafeList.Add("C:\\b\\y.doc");
        SafeList.Add("C:\\a\\x.txt");  // duplicates are kept
        SaveSettings(Saved, SafeList);

        EXPECT_EQ(Saved.password.Digest(), Digest) << "the in-memory digest is not changed";
        const RawValue RawMask = GetRaw(TestKey, "mask");
        EXPECT_EQ(RawMask.Type, DWORD(REG_DWORD));
        const DWORD MaskNumber = Mask ? 1 : 0;
        EXPECT_EQ(RawMask.Bytes, std::string(reinterpret_cast<const char*>(&MaskNumber), 4));
        // Every entry ends with CR LF, the last one too, and order and duplicates are kept.
        EXPECT_EQ(ReadBytes(Folder + "files.dat"), "C:\\a\\x.txt\r\nC:\\b\\y.doc\r\nC:\\a\\x.txt\r\n");

        TConfig Loaded;
        TStringList LoadedList;
        // This entry must be gone after the load: the file's entries replace the list and are not
        // added to it.
        LoadedList.Add("replaced");
        LoadSettings(Loaded, LoadedList);
        EXPECT_EQ(Loaded.root, Folder);
        EXPECT_EQ(Loaded.mask, Mask);
        EXPECT_EQ(Loaded.shift, "my shift");
        EXPECT_EQ(Loaded.password.Stored(), Stored("hash")) << "loaded in its protected form";
        EXPECT_EQ(Unprotect(Loaded.password.Stored(), Loaded.shift), Digest);
        EXPECT_EQ(Entries(LoadedList), Entries(SafeList));
    }
}

TEST_F(Settings, StoredHashIs64Base64CharactersAndFollowsTheShift)
{
    CreateKey(TestKey);
    TStringList SafeList;
    SaveSettings(Record("a", false, DefaultShift), SafeList);
    const std::string First = Stored("hash");
    // 64 characters without "=" padding stand for 48 bytes, 16 more than the 32 of the digest
    // text.
    EXPECT_EQ(First.size(), 64u);
    EXPECT_EQ(First.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"),
              std::string::npos)
        << First;

    SaveSettings(Record("a", false, "another shift"), SafeList);
    const std::string Second = Stored("hash");
    EXPECT_EQ(Second.size(), 64u);
    // The password is the same in both saves, so the difference comes from the shift alone.
    EXPECT_NE(Second, First);
    EXPECT_EQ(Unprotect(Second, "another shift"), Digest);

    SaveSettings(Record("abc", false, "another shift"), SafeList);
    EXPECT_NE(Stored("hash"), Second) << "a new password gives a new stored value";
}

TEST_F(Settings, EmptyDigestIsStoredEmpty)
{
    // Protected text of an empty digest would pass for a password that no
    // typed password can match; it stays empty so the set-up runs again.
    CreateKey(TestKey);
    TStringList SafeList;
    SaveSettings(Record(nullptr, false, DefaultShift), SafeList);
    EXPECT_EQ(Stored("hash"), "");
}

TEST_F(Settings, LoadTakesEachMissingValueFromItsDefault)
{
    // This is no protected digest, yet it must arrive unchanged: loading takes the hash as text
    // and does not try to unprotect it.
    SetRawString(TestKey, "hash", "stored hash");
    SetRawDword(TestKey, "MASK", 5);  // names are matched without regard to case; non-zero is true
    SetRawString(TestKey, "Root", Folder);
    TConfig c;
    TStringList SafeList;
    LoadSettings(c, SafeList);
    EXPECT_EQ(c.root, Folder);
    EXPECT_EQ(c.password.Stored(), "stored hash");
    EXPECT_TRUE(c.mask);
    EXPECT_EQ(c.shift, DefaultShift);
    // The three are hash, MASK and Root as planted above; the missing shift got its default in the
    // record only.
    EXPECT_EQ(ValueCount(TestKey), 3u) << "defaults are not written at load";
}

TEST_F(Settings, LoadFailuresLeaveRecordAndListAsTheyWere)
{
    // Each pass gives one value the wrong type, so a failure at any of the four must leave
    // everything alone, whichever values were read before it.
    const struct {
        const char* Name;
        bool AsNumber;  // otherwise as a string
        const char* Message;
    } Cases[] = {
        {"root", true, "Invalid data type for 'root'"},
        {"hash", true, "Invalid data type for 'hash'"},
        {"mask", false, "Invalid data type for 'mask'"},
        {"shift", true, "Invalid data type for 'shift'"},
    };
    for (const auto& Case : Cases) {
        DeleteKeyTree(TestKey);
        SetRawString(TestKey, "root", Folder);
        // For "root" this replaces the good string just written; in the other passes root stays
        // valid and only the named value is wrong.
        if (Case.AsNumber) SetRawDword(TestKey, Case.Name, 1);
        else SetRawString(TestKey, Case.Name, "1");
        TConfig c;
        c.password = TPasswordRecord("as it came in");
        TStringList SafeList;
        SafeList.Add("as it came in");
        try {
            LoadSettings(c, SafeList);
            ADD_FAILURE() << Case.Name << ": no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), Case.Message);
        }
        // The password and list entry put in beforehand and the empty root show that nothing was
        // handed over before the failure, not even values that could be read.
        EXPECT_EQ(c.password.Stored(), "as it came in") << Case.Name;
        EXPECT_EQ(c.root, "") << Case.Name;
        EXPECT_EQ(Entries(SafeList), std::vector<std::string>{"as it came in"}) << Case.Name;
    }
}

TEST_F(Settings, UnreadableSafeListFileFailsWithTheOpenError)
{
    SetRawString(TestKey, "root", Folder);
    WriteBytes(Folder + "files.dat", "C:\\a\\x.txt\r\n");
    // Held open by another without sharing: it exists but cannot be read.
    HANDLE Lock =
        CreateFileW(WideText(Folder + "files.dat").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // Were the file not locked, the load would succeed and the test would show nothing.
    ASSERT_NE(Lock, INVALID_HANDLE_VALUE);
    TConfig c;
    TStringList SafeList;
    EXPECT_THROW(LoadSettings(c, SafeList), EFOpenError);
    // The registry held a good root, so this also shows that the record is filled only after the
    // list has been read.
    EXPECT_EQ(c.root, "") << "the record is not half filled";
    // The lock has to go before the fixture removes the folder, as an open file without sharing
    // cannot be deleted.
    CloseHandle(Lock);
}

TEST_F(Settings, SafeListFileWithOtherLineEndsLoadsAndIsSavedWithCrLf)
{
    SetRawString(TestKey, "root", Folder);
    // A lone CR, a lone LF and a last line without an end each close an entry; saving then writes
    // CR LF after all three.
    WriteBytes(Folder + "files.dat", "C:\\a\\x.txt\rC:\\b\\y.doc\nC:\\c\\z.bin");
    TConfig c;
    TStringList SafeList;
    LoadSettings(c, SafeList);
    EXPECT_EQ(Entries(SafeList), (std::vector<std::string>{"C:\\a\\x.txt", "C:\\b\\y.doc", "C:\\c\\z.bin"}));
    Choose(c, "a");
    SaveSettings(c, SafeList);
    EXPECT_EQ(ReadBytes(Folder + "files.dat"), "C:\\a\\x.txt\r\nC:\\b\\y.doc\r\nC:\\c\\z.bin\r\n");
}

TEST_F(Settings, RootWithoutTrailingBackslashRunsTheFileNameTogether)
{
    // Root and file name are joined as they stand: "...safe" and "files.dat" give
    // "...safefiles.dat" beside the folder's other files, not a file inside "safe".
    const std::string Root = Folder + "safe";  // no "\" at the end
    SetRawString(TestKey, "root", Root);
    WriteBytes(Folder + "safefiles.dat", "C:\\a\\x.txt\r\n");
    TConfig c;
    TStringList SafeList;
    LoadSettings(c, SafeList);
    EXPECT_EQ(c.root, Root);
    EXPECT_EQ(Entries(SafeList), std::vector<std::string>{"C:\\a\\x.txt"});
    SafeList.Add("C:\\b\\y.doc");
    Choose(c, "a");
    SaveSettings(c, SafeList);
    EXPECT_EQ(ReadBytes(Folder + "safefiles.dat"), "C:\\a\\x.txt\r\nC:\\b\\y.doc\r\n");
    EXPECT_FALSE(FileExists(Root + "\\files.dat"));
}

TEST_F(Settings, KeyRemovedWhileRunningIsNotRecreatedButTheListIsWritten)
{
    SetRawString(TestKey, "root", Folder);
    TConfig c;
    TStringList SafeList;
    LoadSettings(c, SafeList);
    // The record keeps its root in memory, so the save still knows where the list goes although
    // the registry part has no key to write to.
    DeleteKeyTree(TestKey);

    Choose(c, "a");
    SafeList.Add("C:\\a\\x.txt");
    SaveSettings(c, SafeList);
    EXPECT_FALSE(KeyExists(TestKey));
    EXPECT_EQ(ReadBytes(Folder + "files.dat"), "C:\\a\\x.txt\r\n");
}

TEST_F(Settings, SafeListFileThatCannotBeCreatedRaisesAfterTheRegistryIsWritten)
{
    ASSERT_TRUE(CreateDirectoryW(WideText(Folder + "sub").c_str(), nullptr));
    const TConfig c = Record("a", true, DefaultShift);
    TConfig Blocked = c;
    // Only "sub" exists, so the file's folder is missing and creating files.dat fails; the save
    // does not make folders.
    Blocked.root = Folder + "sub\\no such folder\\";
    // This creates the key, which saving would not do, and "old" shows below that root was really
    // overwritten before the file failed.
    SetRawString(TestKey, "root", "old");
    TStringList SafeList;
    SafeList.Add("C:\\a\\x.txt");
    EXPECT_THROW(SaveSettings(Blocked, SafeList), EFCreateError);
    EXPECT_EQ(Stored("root"), Blocked.root) << "values written before the failure stay written";
    EXPECT_EQ(ValueCount(TestKey), 4u);

    // A folder of that name stands in the file's way.
    ASSERT_TRUE(CreateDirectoryW(WideText(Folder + "files.dat").c_str(), nullptr));
    EXPECT_THROW(SaveSettings(c, SafeList), EFCreateError);
}

TEST_F(Settings, EmptyRootMeansTheProgramsFolder)
{
    // Where the key cannot be opened the record keeps its empty root; the
    // safe list then lives beside the program, not in the current folder.
    TConfig c;
    // The file name is worked out from an empty root without filling it in: the record itself is
    // not changed.
    EXPECT_EQ(SafeListFileName(c), ExecutableFolder() + "files.dat");
    c.root = Folder;
    EXPECT_EQ(SafeListFileName(c), Folder + "files.dat");
}

}  // namespace
}  // namespace dk

namespace dk {
namespace {

using namespace dk::test;

// The program's key made volatile (kept in memory only): the system refuses
// to create the non-volatile settings key below it.
class VolatileProgramKey : public RegistryTest {
protected:
    VolatileProgramKey() : RegistryTest("Software\\Quorvane\\DorvaKess") {}

    void SetUp() override
    {
        // The base class must clear the key first: for a key that already exists the system
        // ignores the volatile option and just opens it.
        RegistryTest::SetUp();
        HKEY Key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, KeyName(TestKey).c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                                  KEY_WRITE, nullptr, &Key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(Key);
    }
};

TEST_F(VolatileProgramKey, SettingsKeyThatCannotBeOpenedLeavesTheRecordAsItCame)
{
    TConfig c;
    TStringList SafeList;
    SafeList.Add("kept");
    // No exception is expected here: a key that cannot be opened is not an error for the caller.
    LoadSettings(c, SafeList);
    EXPECT_EQ(c.root, "");
    EXPECT_EQ(c.password.Stored(), "");
    EXPECT_FALSE(c.mask);
    // Unlike on a first start, not even the defaults are taken: shift stays empty instead of
    // becoming DefaultShift.
    EXPECT_EQ(c.shift, "");
    EXPECT_FALSE(KeyExists(SettingsKey));
}

// files.dat keeps the code page form that older versions wrote and read
// while it can; a list with a name outside the code page is written whole
// as UTF-8 behind the byte-order mark.
TEST_F(Settings, SafeListKeepsEveryNameExactly)
{
    CreateKey(TestKey);
    // An empty Stored means that the bytes are not compared, only the names read back. The mark is
    // a literal of its own because the C of "C:" is a hex digit and would join the escape before
    // it. The third case has characters that a lossy conversion would turn into others: Ω into O,
    // making two names one, or the full-width backslash into a real path separator.
    const struct {
        const char* What;
        std::vector<std::string> Names;
        std::string Stored;
    } Cases[] = {
        {"code page 1252", {"C:\\a\\caf\u00e9.txt", "C:\\b\\x.doc"}, "C:\\a\\caf\xe9.txt\r\nC:\\b\\x.doc\r\n"},
        {"one name outside it",
         {"C:\\a\\caf\u00e9.txt", "C:\\\u03a9mega.txt"},
         "\xEF\xBB\xBF"
         "C:\\a\\caf\u00e9.txt\r\nC:\\\u03a9mega.txt\r\n"},
        {"look-alikes and surrogate pairs",
         {"C:\\\u03a9mega.txt", "C:\\Omega.txt", "C:\\\u0101.txt", "C:\\\u65e5\u672c\u8a9e.txt", "C:\\\U0001F600.txt",
          "C:\\x\uff02y.txt",
          "C:\\a\uff3c..\uff3c"
          "b.txt"},
         ""},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        TStringList SafeList;
        for (const auto& Name : Case.Names) SafeList.Add(Name);
        SaveSettings(Record("a", false, DefaultShift), SafeList);
        if (!Case.Stored.empty()) {
            EXPECT_EQ(ReadBytes(Folder + "files.dat"), Case.Stored);
        }

        TConfig Loaded;
        TStringList LoadedList;
        LoadSettings(Loaded, LoadedList);
        EXPECT_EQ(Entries(LoadedList), Case.Names);
    }
}

// files.dat in a folder nested past 400 characters, listing names longer
// still: written and read back, in the ordinary form.
TEST_F(Settings, SafeListDeepInFoldersIsWrittenAndReadBack)
{
    CreateKey(TestKey);
    std::string Deep = Folder;
    // Each pass adds a digit, 90 letters and a backslash, 92 characters, so five give 460: well
    // over the usual 260-character path limit, while each folder name stays under 255.
    for (int i = 0; i < 5; ++i) Deep += std::to_string(i) + std::string(90, 'd') + "\\";
    std::filesystem::create_directories(FsPath(Deep));
    TConfig Saved = Record("a", false, DefaultShift);
    Saved.root = Deep;
    TStringList SafeList;
    // Neither listed file exists. The list is plain text to load and save, which do not look for
    // the files.
    SafeList.Add(Deep + std::string(200, 'e') + "\\x.txt");
    SafeList.Add("\\\\server\\share\\" + std::string(300, 'f') + ".doc");
    SaveSettings(Saved, SafeList);
    // The paths appear as they were added, without any long-path prefix that opening such a file
    // may need.
    EXPECT_EQ(ReadBytes(Deep + "files.dat"), SafeList[0] + "\r\n" + SafeList[1] + "\r\n");

    TConfig Loaded;
    TStringList LoadedList;
    LoadSettings(Loaded, LoadedList);
    EXPECT_EQ(Loaded.root, Deep);
    EXPECT_EQ(Entries(LoadedList), Entries(SafeList));
}

TEST_F(Settings, OlderSafeListsAndBrokenOnesAreReadRight)
{
    SetRawString(TestKey, "root", Folder);
    // The mark alone decides how the bytes are read. Without it E9 is é from the code page. Behind
    // it C3 must be followed by a continuation byte, which "(" is not, and the load fails instead
    // of falling back to the code page.
    const struct {
        const char* What;
        std::string Bytes;
        std::vector<std::string> Names;  // empty: loading fails
    } Cases[] = {
        {"older list in code page 1252", "C:\\caf\xe9.doc\r\nC:\\x.txt\r\n", {"C:\\caf\u00e9.doc", "C:\\x.txt"}},
        {"UTF-8 behind the mark",
         "\xEF\xBB\xBF"
         "C:\\\u03a9.txt\n",
         {"C:\\\u03a9.txt"}},
        {"the mark alone", "\xEF\xBB\xBF", {}},
        {"broken UTF-8 behind the mark",
         "\xEF\xBB\xBF"
         "C:\\\xC3(.txt\r\n",
         {"(fails)"}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        WriteBytes(Folder + "files.dat", Case.Bytes);
        TConfig Loaded;
        TStringList List;
        List.Add("before");
        // The name "(fails)" marks a case that must raise. Empty Names expect a load that succeeds
        // with an empty list, as for the mark alone.
        if (!Case.Names.empty() && Case.Names[0] == "(fails)") {
            EXPECT_THROW(LoadSettings(Loaded, List), Exception);
            EXPECT_EQ(Entries(List), std::vector<std::string>{"before"}) << "a failed load changes nothing";
        } else {
            LoadSettings(Loaded, List);
            EXPECT_EQ(Entries(List), Case.Names);
        }
    }
}

// The stored digest is protected under the key of `shift`'s bytes in the
// code page, as older versions made it: a non-ASCII shift keeps working.
TEST_F(Settings, DigestStoredUnderANonAsciiShiftStillUnprotects)
{
    CreateKey(TestKey);
    const std::string Shift = "cl\u00e9 \u00a7 24";  // "clé § 24"
    SaveSettings(Record("a", false, Shift), TStringList());
    // The shift is given here with é and § as the single bytes E9 and A7. In UTF-8 each takes two
    // bytes, which would make another key and not give the digest back.
    EXPECT_EQ(Unprotect(Stored("hash"), "cl\xe9 \xa7 24"), Digest) << "the key is made from the code page bytes";

    // A hash stored by an older version, with the shift as it stored it.
    uint8_t Key[16];
    KeyFromText(Key, 16, "cl\xe9 \xa7 24");
    std::string Old;
    CipherString(Digest, Key, 16, true, Old);
    // Written through the 8-bit functions, the code page bytes become Unicode text in the
    // registry, which is why the loaded shift equals the UTF-8 one below.
    SetRawString(TestKey, "shift", "cl\xe9 \xa7 24");
    SetRawString(TestKey, "hash", Old);
    TConfig Loaded;
    TStringList List;
    LoadSettings(Loaded, List);
    EXPECT_EQ(Loaded.shift, Shift);
    uint8_t Again[16];
    // ShiftKey has to turn the loaded UTF-8 shift back into code page bytes to reach the same 16
    // key bytes; the comparison below covers all of them, NULs included.
    ShiftKey(Loaded, Again);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Again), 16), std::string(reinterpret_cast<char*>(Key), 16));
    std::string Plain;
    CipherString(Loaded.password.Stored(), Again, 16, false, Plain);
    EXPECT_EQ(Plain, Digest);
}

}  // namespace
}  // namespace dk
