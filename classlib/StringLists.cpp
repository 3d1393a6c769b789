/*
 * Turns a text into list entries and back, and finds or removes single entries. Loading passes the
 * file's bytes to SetText and saving writes what Text builds, so files follow the same line rules
 * as text in memory. SetText builds its entries apart from FItems and exchanges the two at the
 * end.
 */
#include "classlib/StringLists.h"

#include <algorithm>

#include "classlib/Files.h"

namespace dk {

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool SameText(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

}  // namespace

void TStringList::Delete(size_t Index)
{
    if (Index < FItems.size()) FItems.erase(FItems.begin() + static_cast<ptrdiff_t>(Index));
}

ptrdiff_t TStringList::IndexOfText(std::string_view Text) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (SameText(FItems[i], Text)) return static_cast<ptrdiff_t>(i);
    return -1;
}

void TStringList::SetText(std::string_view Text)
{
    Text = Text.substr(0, Text.find('\0'));
    std::vector<std::string> Items;
    size_t Start = 0, i = 0;
    while (i < Text.size()) {
        const char c = Text[i];
        if (c == '\r' || c == '\n') {
            Items.emplace_back(Text.substr(Start, i - Start));
            ++i;
            // Takes CR LF as one line end: "a\r\n\nb" gives "a", an empty entry and "b".
            if (c == '\r' && i < Text.size() && Text[i] == '\n') ++i;
            Start = i;
        } else {
            ++i;
        }
    }
    // A text that ends with a line end adds no empty entry here.
    if (Start < Text.size()) Items.emplace_back(Text.substr(Start));
    // Swapping last keeps the old entries if building the new ones throws.
    FItems.swap(Items);
}

std::string TStringList::Text() const
{
    size_t Size = 0;
    for (const auto& Item : FItems) Size += Item.size() + 2;
    std::string Result;
    Result.reserve(Size);
    for (const auto& Item : FItems) {
        Result += Item;
        Result += "\r\n";
    }
    return Result;
}

void TStringList::LoadFromFile(const std::string& FileName) { SetText(ReadFileBytes(FileName)); }

void TStringList::SaveToFile(const std::string& FileName) const { SaveFileContents(FileName, Text()); }

}  // namespace dk
