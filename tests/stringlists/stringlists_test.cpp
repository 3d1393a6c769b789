/*
 * Checks how TStringList loads, saves, edits and searches its entries, mostly through files in a
 * temporary folder. The load and save tests are tables of bytes and entries, and each saved file
 * is loaded again to show that the two agree. The failure tests look at the class of the
 * exception, the start of its message and what is left untouched. Only the start of a message is
 * compared, as the rest is the system's wording.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "Raises.h"
#include "TempFolder.h"

#include "classlib/Exceptions.h"
#include "classlib/StringLists.h"

namespace dk {
namespace {

using test::MessageOf;
using test::ReadBytes;
using test::WriteBytes;

namespace fs = std::filesystem;

// A folder of its own for each test, removed afterwards.
class StringListFiles : public ::testing::Test {
protected:
    std::string PathOf(const std::string& Name) const { return Temp.PathOf(Name); }

    // A plain vector lets one EXPECT_EQ compare the number, order and bytes of the entries.
    static std::vector<std::string> Entries(const TStringList& List) { return {List.begin(), List.end()}; }

    test::TTempFolder Temp{"stringlists"};
};

using Lines = std::vector<std::string>;

TEST_F(StringListFiles, LoadSplitsLinesAsTheFileLayerDoes)
{
    const struct {
        const char* Name;
        // A std::string with its length given where the bytes hold a NUL: from a bare literal the
        // text would stop there, and the case would test nothing. An end of line closes an entry
        // and opens none, so "a\r\n" is one entry and "\n" is one empty entry.
        std::string Bytes;
        Lines Expected;
    } Cases[] = {
        {"empty file", "", {}},
        {"CR LF", "C:\\a\\x.txt\r\nC:\\b\\y.doc\r\n", {"C:\\a\\x.txt", "C:\\b\\y.doc"}},
        {"CR only", "C:\\a\\x.txt\rC:\\b\\y.doc\r", {"C:\\a\\x.txt", "C:\\b\\y.doc"}},
        {"LF only", "C:\\a\\x.txt\nC:\\b\\y.doc\n", {"C:\\a\\x.txt", "C:\\b\\y.doc"}},
        {"mixed", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"LF CR is two line ends", "a\n\rb", {"a", "", "b"}},
        {"last line without end", "a\r\nb", {"a", "b"}},
        {"single line without end", "only", {"only"}},
        {"empty lines", "\r\n\r\na\r\n\r\n", {"", "", "a", ""}},
        {"lone line end", "\n", {""}},
        {"NUL ends the text", std::string("a\r\nb\0c\r\nd\r\n", 11), {"a", "b"}},
        {"NUL at once", std::string("\0a\r\n", 4), {}},
        {"NUL between CR and LF", std::string("a\r\0\nb", 5), {"a"}},
        {"8-bit text kept as bytes", "C:\\\xc4rger\\\xe9t\xe9.txt\r\n", {"C:\\\xc4rger\\\xe9t\xe9.txt"}},
    };
    for (const auto& Case : Cases) {
        const std::string Path = PathOf("files.dat");
        WriteBytes(Path, Case.Bytes);
        TStringList List;
        // Must be gone after the load, which replaces the entries and does not append to them.
        List.Add("left over");
        List.LoadFromFile(Path);
        EXPECT_EQ(Entries(List), Case.Expected) << Case.Name;
    }
}

TEST_F(StringListFiles, LoadReadsLargeFilesWhole)
{
    std::string Bytes;
    Lines Expected;
    for (int i = 0; i < 5000; ++i) {
        Expected.push_back("C:\\folder " + std::to_string(i) + "\\file.txt");
        // Odd entries end with CR LF and even ones with LF, so the line ends fall at uneven
        // distances through the 121,390 bytes.
        Bytes += Expected.back() + (i % 2 ? "\r\n" : "\n");
    }
    WriteBytes(PathOf("big.dat"), Bytes);
    TStringList List;
    List.LoadFromFile(PathOf("big.dat"));
    EXPECT_EQ(Entries(List), Expected);
}

TEST_F(StringListFiles, SaveEndsEveryEntryWithCrLfAndReadsBack)
{
    // An empty list and a list of one empty entry must give different files, 0 and 2 bytes, or
    // they could not be told apart when read back.
    const struct {
        Lines Entries;
        std::string Bytes;
    } Cases[] = {
        {{}, ""},
        {{""}, "\r\n"},
        {{"a"}, "a\r\n"},
        {{"C:\\a\\x.txt", "", "C:\\b\\y.doc"}, "C:\\a\\x.txt\r\n\r\nC:\\b\\y.doc\r\n"},
    };
    for (const auto& Case : Cases) {
        TStringList List;
        for (const auto& Entry : Case.Entries) List.Add(Entry);
        const std::string Path = PathOf("files.dat");
        // At 32 bytes this is longer than any expected result (at most 26), so a save that did not
        // cut the old file would leave a tail.
        WriteBytes(Path, "previous contents that must go\r\n");
        List.SaveToFile(Path);
        EXPECT_EQ(ReadBytes(Path), Case.Bytes);
        TStringList Back;
        Back.LoadFromFile(Path);
        EXPECT_EQ(Entries(Back), Case.Entries);
    }
}

TEST_F(StringListFiles, MissingFileRaisesOpenErrorAndKeepsTheList)
{
    const std::string Path = PathOf("absent.dat");
    TStringList List;
    List.Add("kept");
    // Had the load returned, Message would be "(no exception)" and the prefix check would fail.
    const std::string Message = MessageOf<EFOpenError>([&] { List.LoadFromFile(Path); });
    const std::string Prefix = "Cannot open file \"" + Path + "\". ";
    EXPECT_EQ(Message.substr(0, Prefix.size()), Prefix);
    EXPECT_GT(Message.size(), Prefix.size()) << "the system's reason is missing";
    // The load may not clear the list before the file is open.
    EXPECT_EQ(Entries(List), Lines{"kept"});
}

TEST_F(StringListFiles, SaveIntoMissingFolderRaisesCreateError)
{
    const std::string Path = PathOf("no such folder/files.dat");
    TStringList List;
    List.Add("a");
    const std::string Message = MessageOf<EFCreateError>([&] { List.SaveToFile(Path); });
    const std::string Prefix = "Cannot create file \"" + Path + "\". ";
    EXPECT_EQ(Message.substr(0, Prefix.size()), Prefix);
    EXPECT_GT(Message.size(), Prefix.size()) << "the system's reason is missing";
}

#ifndef _WIN32
TEST(StringList, DeviceIsNeverReplaced)
{
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TStringList List;
    List.Add("a");
    // /dev/full can be opened, but writes to it fail for want of space.
    EXPECT_THROW(List.SaveToFile("/dev/full"), EFCreateError);
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    // A save by way of a temporary file and a rename could put a plain file in the device's place;
    // no such file may be left either.
    EXPECT_FALSE(fs::exists("/dev/full.unfinished"));
}
#endif

TEST(StringList, EditingAndCaseBlindSearch)
{
    TStringList List;
    // The first two entries differ only in letter case, so a search for either must give the lower
    // index.
    for (const char* Path : {"C:\\A\\x.txt", "c:\\a\\X.TXT", "C:\\b\\\xc4.doc"}) List.Add(Path);
    EXPECT_EQ(List.IndexOfText("c:\\a\\x.TXT"), 0);
    EXPECT_EQ(List.IndexOfText("C:\\B\\\xc4.DOC"), 2);
    // \xc4 and \xe4 are one letter in two cases in Latin-1, yet bytes outside ASCII must match
    // exactly.
    EXPECT_EQ(List.IndexOfText("C:\\b\\\xe4.doc"), -1) << "only A-Z fold";
    // The start of an entry is no match.
    EXPECT_EQ(List.IndexOfText("C:\\a\\x.tx"), -1);
    List.Delete(0);
    EXPECT_EQ(List.IndexOfText("C:\\a\\x.txt"), 0) << "the duplicate is next";
    List.Delete(7);  // out of range: nothing
    EXPECT_EQ(List.Count(), 2u);
    List.Clear();
    EXPECT_EQ(List.Count(), 0u);
}

}  // namespace
}  // namespace dk
