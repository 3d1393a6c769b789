// The check of the safe: for every entry of a safe list, whether its
// encrypted copy is in its place and opens under the file key. Portable, so
// that dkcrypt checks a safe list natively too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "classlib/StringLists.h"

namespace dk {

// What was found for one entry. The first that applies, in this order:
//   Twice        the entry came before (the letters A-Z taken without
//                regard to case, as the program takes a path out by its
//                first entry);
//   Missing      no encrypted copy (a left-over unfinished copy is named);
//   Unreadable   the encrypted copy's count block does not open under the
//                key (another password, or damage), or it cannot be read;
//   Unprotected  the encrypted copy opens, but the plain file is there too;
//   Ok           the encrypted copy is there and opens.
enum class TEntryState { Ok, Missing, Unreadable, Unprotected, Twice };

struct TEntryReport {
    TEntryState State;
    std::string Path;  // the entry: the plain path
    std::string Note;  // what more was found; may be empty
};

// The entries of the safe list in the file, as the program reads files.dat
// (either encoding, any line end); empty entries name no file and are left out.
TStringList ReadSafeList(const std::string& FileName);

// One report per entry, in list order.
std::vector<TEntryReport> CheckSafeList(const TStringList& Entries, const uint8_t Key[16]);

// The report as one line: the state's word, a tab, the path, and a tab and
// the note when there is one. The words: ok, missing, unreadable,
// unprotected, twice.
std::string ReportLine(const TEntryReport& Report);

}  // namespace dk
