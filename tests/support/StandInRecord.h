// The record that the tests' stand-in program (tests/shellext/standin.cpp,
// in the place of dkess.exe or of the help viewer) writes beside itself:
// the command line, the working folder and the show command, a line each.
// Its name can be seen before all three lines are there (where the file
// system lets a rename be seen early, or another start of the stand-in is
// still writing): what the record holds is the condition, not that it
// exists.
#pragma once

#include <algorithm>
#include <string>

namespace dk::test {

inline bool WholeRecord(const std::string& Record) { return std::count(Record.begin(), Record.end(), '\n') == 3; }

}  // namespace dk::test
