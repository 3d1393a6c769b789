// The program's command line, split as the system splits it.
#pragma once

#include <string>
#include <vector>

namespace dk {

// The program's command line split as the system splits it (quotes group,
// backslashes before quotes escape), as UTF-8: [0] is the program, the rest
// are its arguments. Taken from the wide command line, so that a name
// outside the code page arrives as it is. Raises EConvertError for a text
// that is not valid UTF-16.
std::vector<std::string> CommandLineArguments();

}  // namespace dk
