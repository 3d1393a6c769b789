// How the batch reads a path: its direction, the plain name of an encrypted
// copy, the file name and folder of a list row, and the match in the safe.
#include <gtest/gtest.h>

#include "app/decoder.h"

namespace dk {
namespace {

TEST(BatchNames, DirectionAndPlainName)
{
    const struct {
        const char* Path;
        const char* Extension;
        bool TakenOut;
        const char* Stripped;
    } Cases[] = {
        {"C:\\a\\x.txt", ".txt", false, "C:\\a\\x"},
        {"C:\\a\\x.txt.DorvaKess", ".DorvaKess", true, "C:\\a\\x.txt"},
        {"C:\\a\\X.DORVAKESS", ".DORVAKESS", true, "C:\\a\\X"},
        {"C:\\a\\X.Dorvakess", ".Dorvakess", true, "C:\\a\\X"},
        {"C:\\a\\X.dorvakess.txt", ".txt", false, "C:\\a\\X.dorvakess"},
        {"C:\\d\\readme", "", false, "C:\\d\\readme"},
        {"C:\\a.b\\c", "", false, "C:\\a.b\\c"},  // only the last component counts
        {"C:x.dorvakess", ".dorvakess", true, "C:x"},
        {"C:\\a.dorvakess\\", "", false, "C:\\a.dorvakess\\"},
        {"C:\\a\\.dorvakess", ".dorvakess", true, "C:\\a\\"},
        {"C:\\a\\x.DORVAKESS ", ".DORVAKESS ", false, "C:\\a\\x"},
        // Only A..Z are lower-cased: a dotless capital I is no "i".
        {"C:\\a\\x.DORVAKESS\u0130", ".DORVAKESS\u0130", false, "C:\\a\\x"},
        {"C:\\a\\\u03a9.dorvakess", ".dorvakess", true, "C:\\a\\\u03a9"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Path);
        EXPECT_EQ(ExtensionOf(Case.Path), Case.Extension);
        EXPECT_EQ(IsTakenOut(Case.Path), Case.TakenOut);
        EXPECT_EQ(StripExtension(Case.Path), Case.Stripped);
    }
}

TEST(BatchNames, SafeListMatchIgnoresCaseBeyondAscii)
{
    TStringList List;
    for (const char* P : {"C:\\a\\x.txt", "C:\\\u00c4rger.txt", "C:\\\u03a9mega.txt", "C:\\a\\x.txt"}) List.Add(P);
    const struct {
        const char* Path;
        ptrdiff_t Index;
    } Cases[] = {
        {"c:\\A\\X.TXT", 0},        // the first of two equal entries
        {"C:\\\u00e4RGER.TXT", 1},  // Ä and ä
        {"C:\\\u03c9MEGA.txt", 2},  // Ω and ω
        {"C:\\Omega.txt", -1},      // a look-alike is another file
        {"C:\\a\\x.txt ", -1},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Path);
        EXPECT_EQ(IndexOfPath(List, Case.Path), Case.Index);
    }
    EXPECT_EQ(List.IndexOfText("C:\\\u00e4RGER.TXT"), -1) << "the list's own match folds ASCII only";
}

}  // namespace
}  // namespace dk
