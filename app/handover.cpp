/*
 * Packs full paths into one byte string under one of two marks, and splits such a string back into
 * paths. The writer settles one format for the whole list; the reader picks its separator by the
 * mark alone.
 */
#include "app/handover.h"

#include "classlib/Encoding.h"

namespace dk {

THandOver MakeHandOverText(const std::vector<std::string>& Paths, TToCodePage ToCodePage)
{
    THandOver Result{HandOverMark, {}};
    for (const auto& Path : Paths) {
        std::string Bytes;
        // One mark covers the whole text, so a single unfit path discards what was gathered and
        // the entire list is written again in UTF-8.
        if (Path.find(',') != std::string::npos || !ToCodePage(Path, Bytes)) {
            Result = THandOver{HandOverUtf8Mark, {}};
            for (const auto& P : Paths) Result.Bytes += P + '\0';
            return Result;
        }
        Result.Bytes += Bytes + ',';
    }
    Result.Bytes += '\0';
    return Result;
}

bool ReadHandOverText(uintptr_t Mark, std::string_view Text, TFromCodePage FromCodePage,
                      std::vector<std::string>& Paths)
{
    Paths.clear();
    if (Mark == HandOverMark) {
        Text = Text.substr(0, Text.find('\0'));
        // Each piece followed by a comma is a path; text after the last is not.
        for (size_t Comma; (Comma = Text.find(',')) != std::string_view::npos; Text.remove_prefix(Comma + 1))
            Paths.push_back(FromCodePage(Text.substr(0, Comma)));
        return true;
    }
    if (Mark != HandOverUtf8Mark) return false;
    // Each piece followed by a NUL is a path.
    for (size_t End; (End = Text.find('\0')) != std::string_view::npos; Text.remove_prefix(End + 1)) {
        const std::string_view Path = Text.substr(0, End);
        // Paths accepted before the bad one are dropped too, so the caller gets no partial list.
        if (!IsValidUtf8(Path)) {
            Paths.clear();
            return false;
        }
        Paths.emplace_back(Path);
    }
    return true;
}

}  // namespace dk
