/*
 * Converts text strictly between UTF-8 and UTF-16 with its own decoder and encoder, and builds the
 * Windows wide and ANSI conversions on top. DecodeUtf8 reports a bad sequence as -1, which
 * IsValidUtf8 turns into false and Utf8ToUtf16 into an exception. The ANSI functions go through
 * UTF-16, so AnsiExact and AnsiAsSystem also throw on invalid UTF-8; the false of AnsiExact speaks
 * only of characters the code page cannot hold.
 */
#include "classlib/Encoding.h"

#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#endif

namespace dk {

namespace {

[[noreturn]] void BadUtf8() { throw EConvertError("Invalid UTF-8 text"); }
[[noreturn]] void BadUtf16() { throw EConvertError("Invalid UTF-16 text"); }

// Decodes the code point starting at Text[i] and moves i past it; returns
// -1 for anything that is not the shortest form of a scalar value.
int32_t DecodeUtf8(std::string_view Text, size_t& i)
{
    // The cast matters where char is signed: bytes from 0x80 up would otherwise compare as
    // negative numbers.
    const auto Byte = [&](size_t k) { return static_cast<uint8_t>(Text[k]); };
    const uint8_t Lead = Byte(i);
    if (Lead < 0x80) {
        ++i;
        return Lead;
    }
    int Length;
    int32_t Code, Min;
    // 0xC0 and 0xC1 could only start overlong forms, 0xF5 and above would pass U+10FFFF, and 0x80
    // to 0xBF are continuation bytes; all of these fall through to -1.
    if (Lead >= 0xC2 && Lead <= 0xDF) {
        Length = 2, Code = Lead & 0x1F, Min = 0x80;
    } else if (Lead >= 0xE0 && Lead <= 0xEF) {
        Length = 3, Code = Lead & 0x0F, Min = 0x800;
    } else if (Lead >= 0xF0 && Lead <= 0xF4) {
        Length = 4, Code = Lead & 0x07, Min = 0x10000;
    } else {
        return -1;
    }
    // Since i is below the size, the subtraction cannot wrap, and the loop below never reads past
    // the end.
    if (Text.size() - i < size_t(Length)) return -1;
    for (int k = 1; k < Length; ++k) {
        const uint8_t Next = Byte(i + k);
        if ((Next & 0xC0) != 0x80) return -1;
        // Each continuation byte adds six bits: E2 82 AC starts as 2, becomes 0x82, then 0x20AC.
        Code = (Code << 6) | (Next & 0x3F);
    }
    // Min catches the overlong forms that the lead byte allows, such as E0 80 80, which decodes to
    // 0. As i moves only after this test, it still points at the lead byte on failure.
    if (Code < Min || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) return -1;
    i += size_t(Length);
    return Code;
}

// Code is not checked here: the caller must pass a scalar value, as Utf16ToUtf8 does by rejecting
// lone surrogates first.
void AppendUtf8(std::string& Out, uint32_t Code)
{
    if (Code < 0x80) {
        Out += char(Code);
    } else if (Code < 0x800) {
        Out += char(0xC0 | (Code >> 6));
        Out += char(0x80 | (Code & 0x3F));
    } else if (Code < 0x10000) {
        Out += char(0xE0 | (Code >> 12));
        Out += char(0x80 | ((Code >> 6) & 0x3F));
        Out += char(0x80 | (Code & 0x3F));
    } else {
        Out += char(0xF0 | (Code >> 18));
        Out += char(0x80 | ((Code >> 12) & 0x3F));
        Out += char(0x80 | ((Code >> 6) & 0x3F));
        Out += char(0x80 | (Code & 0x3F));
    }
}

}  // namespace

bool IsValidUtf8(std::string_view Text)
{
    for (size_t i = 0; i < Text.size();)
        if (DecodeUtf8(Text, i) < 0) return false;
    return true;
}

std::u16string Utf8ToUtf16(std::string_view Text)
{
    std::u16string Out;
    // UTF-16 never needs more units than UTF-8 has bytes, so this room is enough.
    Out.reserve(Text.size());
    for (size_t i = 0; i < Text.size();) {
        const int32_t Code = DecodeUtf8(Text, i);
        if (Code < 0) BadUtf8();
        if (Code < 0x10000) {
            Out += char16_t(Code);
        } else {
            // U+1F600 less 0x10000 is 0xF600: its upper bits, 0x3D, give D83D and its lower ten,
            // 0x200, give DE00.
            Out += char16_t(0xD800 + ((Code - 0x10000) >> 10));
            Out += char16_t(0xDC00 + ((Code - 0x10000) & 0x3FF));
        }
    }
    return Out;
}

std::string Utf16ToUtf8(std::u16string_view Text)
{
    std::string Out;
    Out.reserve(Text.size());
    for (size_t i = 0; i < Text.size(); ++i) {
        uint32_t Code = Text[i];
        if (Code >= 0xD800 && Code <= 0xDBFF) {
            if (i + 1 == Text.size() || Text[i + 1] < 0xDC00 || Text[i + 1] > 0xDFFF) BadUtf16();
            // The ++i takes the low surrogate, and the loop's own step then moves past the pair.
            Code = 0x10000 + ((Code - 0xD800) << 10) + (Text[++i] - 0xDC00);
        } else if (Code >= 0xDC00 && Code <= 0xDFFF) {
            BadUtf16();
        }
        AppendUtf8(Out, Code);
    }
    return Out;
}

#ifdef _WIN32

// The pointer casts below read one type as the other and depend on equal sizes.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring WideText(std::string_view Text)
{
    const std::u16string Wide = Utf8ToUtf16(Text);
    return std::wstring(reinterpret_cast<const wchar_t*>(Wide.data()), Wide.size());
}

std::string Utf8Text(std::wstring_view Text)
{
    return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(Text.data()), Text.size()));
}

std::string Utf8Text(const wchar_t* Text) { return Text ? Utf8Text(std::wstring_view(Text)) : std::string(); }

bool AnsiExact(std::string_view Text, std::string& Ansi)
{
    // Ansi is emptied before Text is read, so Text must not be a view of the same string.
    Ansi.clear();
    const std::wstring Wide = WideText(Text);
    // An empty text is answered here because the system call fails on a length of 0, which would
    // look like an inexact conversion.
    if (Wide.empty()) return true;
    BOOL UsedDefault = FALSE;
    const int Size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, Wide.data(), int(Wide.size()), nullptr, 0,
                                         nullptr, &UsedDefault);
    if (Size <= 0 || UsedDefault) return false;
    std::string Out(size_t(Size), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, Wide.data(), int(Wide.size()), Out.data(), Size, nullptr,
                        &UsedDefault);
    // Some code pages ignore the flag: only a round trip proves the bytes.
    if (UsedDefault || AnsiToUtf8(Out) != Text) return false;
    Ansi = std::move(Out);
    return true;
}

std::string AnsiAsSystem(std::string_view Text)
{
    const std::wstring Wide = WideText(Text);
    if (Wide.empty()) return std::string();
    // Without the no-best-fit flag the system may substitute similar characters. A failed call
    // gives an empty string, not an exception.
    const int Size = WideCharToMultiByte(CP_ACP, 0, Wide.data(), int(Wide.size()), nullptr, 0, nullptr, nullptr);
    std::string Out(size_t(Size > 0 ? Size : 0), '\0');
    if (Size > 0) WideCharToMultiByte(CP_ACP, 0, Wide.data(), int(Wide.size()), Out.data(), Size, nullptr, nullptr);
    return Out;
}

std::string AnsiToUtf8(std::string_view Ansi)
{
    if (Ansi.empty()) return std::string();
    const int Size = MultiByteToWideChar(CP_ACP, 0, Ansi.data(), int(Ansi.size()), nullptr, 0);
    std::wstring Wide(size_t(Size > 0 ? Size : 0), L'\0');
    if (Size > 0) MultiByteToWideChar(CP_ACP, 0, Ansi.data(), int(Ansi.size()), Wide.data(), Size);
    return Utf8Text(Wide);
}

#endif

}  // namespace dk
