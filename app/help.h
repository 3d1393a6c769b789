// The help file and the system's HTML Help viewer.
#pragma once

#include <string>

namespace dk {

// The help file's name, in the folder `root` or beside the program.
inline constexpr char HelpName[] = "dkess.chm";

// Opens the help file in the system's HTML Help viewer; raises "Unable to
// open help file %s" when the file is missing or the viewer cannot start.
void OpenHelp(const std::string& HelpFile);

}  // namespace dk
