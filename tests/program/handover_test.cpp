// What a user gets from a command line, and the hand-over text between a
// later start and the running instance.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "app/LDUnit.h"
#include "classlib/Encoding.h"

namespace dk {
namespace {

// The system's own splitting, which the program takes its paths from.
TEST(CommandLine, SplitAsTheSystemSplitsIt)
{
    const struct {
        const wchar_t* Line;
        std::vector<std::string> Args;  // after the program's name
    } Cases[] = {
        {L"dkess.exe a.txt \"my file.doc\"", {"a.txt", "my file.doc"}},
        {L"dkess.exe   a.txt\t b.txt  ", {"a.txt", "b.txt"}},
        {L"\"C:\\Program Files\\Dorva Kess\\dkess.exe\" \"C:\\a b\\x.txt\"", {"C:\\a b\\x.txt"}},
        // \" is a quote in the name, and the next quote groups what follows.
        {L"dkess.exe C:\\a\\\"quoted\" x", {"C:\\a\"quoted x"}},
        {L"dkess.exe \"C:\\dir with space\\\\\" next", {"C:\\dir with space\\", "next"}},
        {L"dkess.exe C:\\a\\b\\c.txt", {"C:\\a\\b\\c.txt"}},  // other backslashes stay
        {L"dkess.exe \"\u03a9mega.txt\" \u65e5\u672c.txt \"x\uff02y.txt\"",
         {"\u03a9mega.txt", "\u65e5\u672c.txt", "x\uff02y.txt"}},
        {L"dkess.exe", {}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Utf8Text(Case.Line));
        int Count = 0;
        wchar_t** Args = CommandLineToArgvW(Case.Line, &Count);
        ASSERT_NE(Args, nullptr);
        std::vector<std::string> Got;
        for (int i = 1; i < Count; ++i) Got.push_back(Utf8Text(Args[i]));
        LocalFree(Args);
        EXPECT_EQ(Got, Case.Args);
    }
}

TEST(HandOver, CommaTextWhereItCarriesEveryPathExactly)
{
    const struct {
        std::vector<std::string> Paths;
        ULONG_PTR Mark;
        std::string Bytes;
    } Cases[] = {
        {{"C:\\a\\x.txt", "C:\\b\\y.doc"}, HandOverMark, std::string("C:\\a\\x.txt,C:\\b\\y.doc,\0", 23)},
        {{"C:\\w\\a.txt", "C:\\w\\my file.doc"}, HandOverMark, std::string("C:\\w\\a.txt,C:\\w\\my file.doc,\0", 29)},
        {{"C:\\caf\u00e9.doc"}, HandOverMark, std::string("C:\\caf\xe9.doc,\0", 13)},
        // A comma inside a path, or a name the code page cannot hold: UTF-8.
        {{"C:\\Smith, John.doc", "C:\\x.txt"}, HandOverUtf8Mark, std::string("C:\\Smith, John.doc\0C:\\x.txt\0", 28)},
        {{"C:\\x.txt", "C:\\\u03a9mega.txt"}, HandOverUtf8Mark, std::string("C:\\x.txt\0C:\\\u03a9mega.txt\0", 23)},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Paths.back());
        const THandOver H = MakeHandOver(Case.Paths);
        EXPECT_EQ(H.Mark, Case.Mark);
        EXPECT_EQ(H.Bytes, Case.Bytes);
        std::vector<std::string> Back;
        COPYDATASTRUCT Data{H.Mark, DWORD(H.Bytes.size()), const_cast<char*>(H.Bytes.data())};
        ASSERT_TRUE(ReadHandOver(Data, Back));
        EXPECT_EQ(Back, Case.Paths) << "every path arrives whole";
    }
}

TEST(HandOver, NullDataIsAnEmptyText)
{
    COPYDATASTRUCT NoData{999, 10, nullptr};
    std::vector<std::string> Paths;
    EXPECT_TRUE(ReadHandOver(NoData, Paths));
    EXPECT_TRUE(Paths.empty()) << "a null lpData gives no path";
}

}  // namespace
}  // namespace dk
