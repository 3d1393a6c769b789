// The conversions at the edge of the program: strict UTF-8 and UTF-16, and
// the code page forms that stored passwords and key texts depend on.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Raises.h"
#include "classlib/Encoding.h"
#include "crypto/keydigest.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace dk {
namespace {

TEST(Utf, ValidTextRoundTrips)
{
    const struct {
        const char* Utf8;
        std::u16string Utf16;
    } Cases[] = {
        {"", u""},
        {"plain.txt", u"plain.txt"},
        {"caf\u00e9", u"caf\u00e9"},                                          // two bytes
        {"\u03a9mega \u65e5\u672c\u8a9e", u"\u03a9mega \u65e5\u672c\u8a9e"},  // three bytes
        {"\U0001F600.txt", u"\U0001F600.txt"},                                // a surrogate pair
        {"\u007f\u0080\u07ff\u0800\uffff\U00010000\U0010FFFF", u"\u007f\u0080\u07ff\u0800\uffff\U00010000\U0010FFFF"},
        {"x\uff02y \uff3c \uff0e", u"x\uff02y \uff3c \uff0e"},  // full-width look-alikes stay themselves
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Utf8);
        EXPECT_EQ(Utf8ToUtf16(Case.Utf8), Case.Utf16);
        EXPECT_EQ(Utf16ToUtf8(Case.Utf16), Case.Utf8);
        EXPECT_TRUE(IsValidUtf8(Case.Utf8));
    }
    const std::string WithNul("a\0b", 3);
    EXPECT_EQ(Utf8ToUtf16(WithNul), std::u16string(u"a\0b", 3)) << "a NUL is a character like any other";
}

TEST(Utf, InvalidTextIsRefusedNeverGuessed)
{
    const char* const BadUtf8[] = {
        "\x80",              // continuation without a lead
        "\xC3",              // cut short
        "\xC3(",             // lead without its continuation
        "\xC0\xAF",          // overlong "/"
        "\xE0\x80\xAF",      // overlong "/", three bytes
        "\xF0\x80\x80\xAF",  // overlong "/", four bytes
        "\xED\xA0\x80",      // an encoded surrogate
        "\xF4\x90\x80\x80",  // above U+10FFFF
        "\xF8\x88\x80\x80\x80",
        "\xFF",
        "ok\xE6\x97",  // cut in the middle of the last character
    };
    for (const char* Text : BadUtf8) {
        SCOPED_TRACE(testing::PrintToString(std::string(Text)));
        EXPECT_FALSE(IsValidUtf8(Text));
        EXPECT_EQ(test::MessageOf<EConvertError>([&] { Utf8ToUtf16(Text); }), "Invalid UTF-8 text");
    }
    const std::u16string BadUtf16[] = {
        std::u16string(1, char16_t(0xD800)),                 // lone high surrogate
        std::u16string(1, char16_t(0xDC00)),                 // lone low surrogate
        u"a" + std::u16string(1, char16_t(0xD83D)),          // high surrogate at the end
        std::u16string{char16_t(0xDE00), char16_t(0xD83D)},  // the pair the wrong way round
    };
    for (const auto& Text : BadUtf16) {
        EXPECT_EQ(test::MessageOf<EConvertError>([&] { Utf16ToUtf8(Text); }), "Invalid UTF-16 text")
            << Text.size() << " units";
    }
}

#ifdef _WIN32

std::string KeyOf(const std::string& Bytes)
{
    uint8_t Key[16];
    KeyFromText(Key, 16, Bytes);
    return std::string(reinterpret_cast<char*>(Key), 16);
}

// The test prefixes run in code page 1252, like a Western European Windows.
TEST(CodePage, PasswordsBecomeTheBytesTheyAlwaysWere)
{
    ASSERT_EQ(GetACP(), 1252u);
    const struct {
        const char* What;
        std::string Text;   // as typed, UTF-8
        bool Exact;         // a new password is taken
        std::string Bytes;  // the login's bytes (the system's 8-bit edit field)
    } Cases[] = {
        {"in the code page", "p\u00e4ss \u00e9t\u00e9", true, "p\xe4ss \xe9t\xe9"},
        {"empty", "", true, ""},
        {"outside it", "\u5bc6\u7801", false, "??"},
        {"best fit look-alike", "\u03a9mega", false, "Omega"},
        {"surrogate pair", "x\U0001F600", false, ""},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        std::string Ansi = "left over";
        EXPECT_EQ(AnsiExact(Case.Text, Ansi), Case.Exact);
        if (Case.Exact) {
            EXPECT_EQ(Ansi, Case.Bytes);
            EXPECT_EQ(KeyOf(Ansi), KeyOf(Case.Bytes)) << "the file key is the one made before";
            EXPECT_EQ(AnsiToUtf8(Ansi), Case.Text);
        } else {
            EXPECT_EQ(Ansi, "") << "a refused conversion gives nothing";
        }
        if (!Case.Bytes.empty() || Case.Text.empty()) {
            EXPECT_EQ(AnsiAsSystem(Case.Text), Case.Bytes);
        }
    }
    // Two passwords that the code page cannot tell apart are both refused
    // as new passwords, rather than both becoming "??".
    std::string A, B;
    EXPECT_FALSE(AnsiExact("\u5bc6\u7801", A));
    EXPECT_FALSE(AnsiExact("ab\u0101", B));
}

TEST(CodePage, WideTextOfTheSystem)
{
    EXPECT_EQ(WideText("\u03a9\U0001F600"), std::wstring(L"\u03a9\U0001F600"));
    EXPECT_EQ(Utf8Text(L"\u03a9\U0001F600"), "\u03a9\U0001F600");
    EXPECT_EQ(Utf8Text(static_cast<const wchar_t*>(nullptr)), "");
    EXPECT_THROW(WideText("\xC3("), EConvertError);
    EXPECT_EQ(AnsiToUtf8("caf\xe9 \x80"), "caf\u00e9 \u20ac");
}

#endif

}  // namespace
}  // namespace dk
