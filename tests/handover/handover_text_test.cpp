// The hand-over's text as bytes, on both sides of the message: what the
// receiver reads of what it was given, and what a sender makes of paths
// that its code page can or cannot carry.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/handover.h"

namespace dk {
namespace {

// A code page that holds ASCII only, as bytes that are their own UTF-8.
bool AsciiOnly(std::string_view Text, std::string& Bytes)
{
    // Bytes of 0x80 and up start or continue a multi-byte UTF-8 character, so one of them refuses
    // the whole text, and Bytes is left as it was.
    for (unsigned char C : Text)
        if (C >= 0x80) return false;
    Bytes = std::string(Text);
    return true;
}

// The receiver's decoder for code page text; ASCII is already UTF-8, so the bytes pass unchanged.
std::string AsItIs(std::string_view Bytes) { return std::string(Bytes); }

TEST(HandOverText, ReceiverReadsNoMoreThanItWasGiven)
{
    const struct {
        const char* What;
        uintptr_t Mark;
        // Built with an explicit length where the text holds a NUL, since a plain literal would
        // end at the first one.
        std::string Bytes;
        uint32_t Size;  // cbData
        bool Taken;
        std::vector<std::string> Paths;
    } Cases[] = {
        {"two paths", 999, std::string("a,b,\0", 5), 5, true, {"a", "b"}},
        {"no trailing comma loses the last", 999, std::string("a,b\0", 4), 4, true, {"a"}},
        {"an empty text", 999, std::string("\0", 1), 1, true, {}},
        {"text after the first NUL", 999, std::string("a,\0b,", 5), 5, true, {"a"}},
        {"cbData ends the text", 999, "a,b,c,", 4, true, {"a", "b"}},
        {"cbData 0", 999, "a,", 0, true, {}},
        {"another mark", 998, std::string("a,\0", 3), 3, false, {}},
        {"UTF-8 list", HandOverUtf8Mark, std::string("a\0b\0c", 5), 5, true, {"a", "b"}},
        {"UTF-8 list cut by cbData", HandOverUtf8Mark, std::string("a\0b\0", 4), 3, true, {"a"}},
        {"broken UTF-8", HandOverUtf8Mark, std::string("a\0\xC3(\0", 5), 5, false, {}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        // Starts with a stale entry, so the cases that expect no paths also prove that the list is
        // emptied, even on refusal.
        std::vector<std::string> Paths{"left over"};
        // The view ends at Size, not at the end of Bytes: "a,b,c," cut to 4 is "a,b,", so "c" must
        // not appear. Size may not exceed the length of Bytes.
        EXPECT_EQ(ReadHandOverText(Case.Mark, std::string_view(Case.Bytes.data(), Case.Size), AsItIs, Paths),
                  Case.Taken);
        EXPECT_EQ(Paths, Case.Paths);
    }
}

TEST(HandOverText, SenderFallsBackToUtf8WhereTheCodePageCannotCarryAPath)
{
    const struct {
        std::vector<std::string> Paths;
        uintptr_t Mark;
        // The counts include the last NUL: two paths of 10 characters, a comma after each and the
        // NUL make 23. The omega takes two bytes, so the last case is 9 + 14 = 23.
        std::string Bytes;
    } Cases[] = {
        {{"C:\\a\\x.txt", "C:\\b\\y.doc"}, HandOverMark, std::string("C:\\a\\x.txt,C:\\b\\y.doc,\0", 23)},
        {{}, HandOverMark, std::string("\0", 1)},
        {{"C:\\Smith, John.doc"}, HandOverUtf8Mark, std::string("C:\\Smith, John.doc\0", 19)},
        {{"C:\\x.txt", "C:\\\u03a9mega.txt"}, HandOverUtf8Mark, std::string("C:\\x.txt\0C:\\\u03a9mega.txt\0", 23)},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Bytes);
        const THandOver H = MakeHandOverText(Case.Paths, AsciiOnly);
        EXPECT_EQ(H.Mark, Case.Mark);
        EXPECT_EQ(H.Bytes, Case.Bytes);
        std::vector<std::string> Back;
        // Reads with the mark the sender chose; a path holding a comma would come back as two
        // under the comma form.
        ASSERT_TRUE(ReadHandOverText(H.Mark, H.Bytes, AsItIs, Back));
        EXPECT_EQ(Back, Case.Paths) << "every path arrives whole";
    }
}

}  // namespace
}  // namespace dk
