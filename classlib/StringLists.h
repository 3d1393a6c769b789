// An ordered list of texts that loads from and saves to a text file
// with one entry per line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dk {

class TStringList {
public:
    using const_iterator = std::vector<std::string>::const_iterator;

    void Add(std::string Text) { FItems.push_back(std::move(Text)); }
    void Clear() { FItems.clear(); }
    size_t Count() const { return FItems.size(); }
    // Index must be below Count().
    std::string& operator[](size_t Index) { return FItems[Index]; }
    const std::string& operator[](size_t Index) const { return FItems[Index]; }
    // Removes one entry; an index out of range changes nothing.
    void Delete(size_t Index);
    // Index of the first entry equal to Text when the letters A-Z are taken
    // without regard to case; -1 when there is none.
    ptrdiff_t IndexOfText(std::string_view Text) const;

    const_iterator begin() const { return FItems.begin(); }
    const_iterator end() const { return FItems.end(); }

    // Replaces the entries by the lines of the file. A line ends at CR LF,
    // at a lone CR or at a lone LF; a last line without a line end is an
    // entry too; an empty line is an empty entry; the text ends at the first
    // NUL byte. Raises EFOpenError when the file cannot be opened and
    // EReadError when reading it fails; the list changes only when the whole
    // file has been read.
    void LoadFromFile(const std::string& FileName);
    // Writes every entry followed by CR LF (an empty list gives an empty
    // file) through SaveFileContents: a failure leaves the old file or the
    // new one, never a part. Raises EFCreateError when the file cannot be
    // made and EWriteError when not all bytes are taken. An entry holding CR
    // or LF reads back as several entries.
    void SaveToFile(const std::string& FileName) const;

    // The same line rules on text in memory.
    void SetText(std::string_view Text);
    std::string Text() const;

private:
    std::vector<std::string> FItems;
};

}  // namespace dk
