/*
 * Lets the shell split the wide command line and converts each piece to UTF-8, raising
 * EOutOfResources when the split fails instead of returning an empty list.
 */
#include "classlib/CommandLine.h"

#include <windows.h>
#include <shellapi.h>

#include "classlib/Encoding.h"
#include "classlib/Exceptions.h"
#include "classlib/Handles.h"

namespace dk {

std::vector<std::string> CommandLineArguments()
{
    int Count = 0;
    const TLocalMemory<wchar_t**> Arguments(CommandLineToArgvW(GetCommandLineW(), &Count));
    if (!Arguments) throw EOutOfResources();
    std::vector<std::string> Result;
    for (int i = 0; i < Count; ++i) Result.push_back(Utf8Text(Arguments.Get()[i]));
    return Result;
}

}  // namespace dk
