/*
 * Builds the messages of the file exceptions: each constructor puts the path and the reason, in
 * that order, into its pattern through FormatText.
 */
#include "classlib/Exceptions.h"

namespace dk {

std::string FormatText(std::string_view Pattern, std::initializer_list<std::string_view> Args)
{
    std::string Result;
    Result.reserve(Pattern.size() + 64);
    auto Arg = Args.begin();
    for (size_t i = 0; i < Pattern.size(); ++i) {
        // Once the arguments run out, a further "%s" is copied as it stands, and surplus arguments
        // are ignored. Inserted text is not scanned again, so a path containing "%s" stays intact.
        if (Pattern[i] == '%' && i + 1 < Pattern.size() && Pattern[i + 1] == 's' && Arg != Args.end()) {
            Result += *Arg++;
            ++i;
        } else {
            Result += Pattern[i];
        }
    }
    return Result;
}

EFOpenError::EFOpenError(std::string_view Path, std::string_view Reason)
    : EStreamError(FormatText("Cannot open file \"%s\". %s", {Path, Reason}))
{
}

EFCreateError::EFCreateError(std::string_view Path, std::string_view Reason)
    : EStreamError(FormatText("Cannot create file \"%s\". %s", {Path, Reason}))
{
}

EReadError::EReadError(std::string_view Path, std::string_view Reason)
    : EStreamError(FormatText("The file \"%s\" could not be read. %s", {Path, Reason}))
{
}

}  // namespace dk
