#include "app/help.h"

#include <windows.h>
#include <shellapi.h>

#include "classlib/Encoding.h"
#include "classlib/Exceptions.h"
#include "classlib/Files.h"

namespace dk {

void OpenHelp(const std::string& HelpFile)
{
    const auto Fail = [&] { throw Exception(FormatText("Unable to open help file %s", {HelpFile})); };
    if (!FileExists(HelpFile)) Fail();
    // The viewer takes its file as its command line: the short form needs
    // no quotes; where there is none (short names switched off) or it still
    // holds a space, the long path goes in double quotes.
    std::string Argument = ShortPathName(HelpFile);
    if (Argument.empty() || Argument.find(' ') != std::string::npos) Argument = "\"" + HelpFile + "\"";
    const auto Result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", L"hh.exe", WideText(Argument).c_str(), nullptr, SW_SHOW));
    if (Result <= 32) Fail();
}

}  // namespace dk
