// Which programs hold a file open, as the system's Restart Manager tells.
#pragma once

#include <string>

namespace dk {

#ifdef _WIN32
// The names of the programs that have the file open, joined by ", "; ""
// where the system cannot tell (no Restart Manager, or none it knows of).
std::string ProgramsUsing(const std::string& Path);
#endif

}  // namespace dk
