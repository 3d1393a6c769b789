/*
 * Checks a list of protected files against the disk and turns each finding into a line of text.
 * ReadSafeList decodes the list and drops empty lines; CheckSafeList walks the result in order,
 * settles repeats itself and leaves the rest to CheckEntry, which looks at the disk. ReportLine
 * then formats one report. The functions share no state, and the file key is only passed through.
 */
#include "tools/safecheck.h"

#include "app/names.h"
#include "app/safelisttext.h"
#include "classlib/Exceptions.h"
#include "classlib/Files.h"
#include "classlib/Streams.h"
#include "crypto/aes.h"

namespace dk {

namespace {

#ifdef _WIN32
constexpr TFromCodePage ListCodePage = AnsiToUtf8;
#else
// Elsewhere the names on disk are bytes, taken as they are.
std::string AsTheyAre(std::string_view Bytes) { return std::string(Bytes); }
constexpr TFromCodePage ListCodePage = AsTheyAre;
#endif

const char* StateWord(TEntryState State)
{
    switch (State) {
    case TEntryState::Ok:
        return "ok";
    case TEntryState::Missing:
        return "missing";
    case TEntryState::Unreadable:
        return "unreadable";
    case TEntryState::Unprotected:
        return "unprotected";
    case TEntryState::Twice:
        return "twice";
    }
    // Reached only by a value outside the enumeration, since each state returns above.
    return "?";
}

// Joins two notes with "; ".
std::string Also(const std::string& Note, const std::string& More)
{
    // An empty side adds no separator, so "a" with "" gives "a", and two empty notes stay empty.
    return Note.empty() ? More : More.empty() ? Note : Note + "; " + More;
}

TEntryReport CheckEntry(const std::string& Path, const uint8_t Key[16])
{
    const std::string Encrypted = Path + EncryptedExtension;
    // Looked up first because the note goes with a missing or unreadable copy too; it decides the
    // state only once the copy has opened.
    const std::string PlainNote = FileExists(Path) ? "the plain file is there too, not protected" : "";
    if (!FileExists(Encrypted)) {
        const std::string Left = Encrypted + TReplacingFile::TempSuffix;
        const std::string LeftNote = FileExists(Left) ? "an unfinished copy is left: " + Left : "";
        return {TEntryState::Missing, Path, Also(LeftNote, PlainNote)};
    }
    try {
        TFileStream In(Encrypted, TFileMode::OpenRead);
        // Only the count block is tried, so Ok says nothing about the data after it.
        if (!CountBlockOpens(In, Key, 16))
            return {TEntryState::Unreadable, Path,
                    Also("its count block does not open under this password (another password, or damage)", PlainNote)};
    } catch (const Exception& e) {
        return {TEntryState::Unreadable, Path, Also(e.what(), PlainNote)};
    }
    if (!PlainNote.empty()) return {TEntryState::Unprotected, Path, PlainNote};
    return {TEntryState::Ok, Path, ""};
}

}  // namespace

TStringList ReadSafeList(const std::string& FileName)
{
    TStringList Lines;
    Lines.SetText(SafeListText(ReadFileBytes(FileName), ListCodePage));
    TStringList Entries;
    for (const std::string& Line : Lines)
        if (!Line.empty()) Entries.Add(Line);
    return Entries;
}

std::vector<TEntryReport> CheckSafeList(const TStringList& Entries, const uint8_t Key[16])
{
    std::vector<TEntryReport> Reports;
    TStringList Seen;
    for (const std::string& Path : Entries) {
        // After "C:\A.txt", an entry "c:\a.TXT" is reported as Twice without its files being
        // looked at again.
        if (Seen.IndexOfText(Path) >= 0) {
            Reports.push_back({TEntryState::Twice, Path, "listed before"});
            continue;
        }
        Seen.Add(Path);
        Reports.push_back(CheckEntry(Path, Key));
    }
    return Reports;
}

std::string ReportLine(const TEntryReport& Report)
{
    std::string Line = std::string(StateWord(Report.State)) + "\t" + Report.Path;
    if (!Report.Note.empty()) Line += "\t" + Report.Note;
    return Line;
}

}  // namespace dk
