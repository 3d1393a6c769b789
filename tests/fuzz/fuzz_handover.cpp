// A hand-over of either mark from any bytes within its count: paths that
// hold no NUL and, under the UTF-8 mark, are valid UTF-8; and what a sender
// makes of them reads back the same.
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "app/handover.h"
#include "classlib/Encoding.h"

namespace {

std::string AsItIs(std::string_view Bytes) { return std::string(Bytes); }

bool AsciiOnly(std::string_view Text, std::string& Bytes)
{
    for (unsigned char C : Text)
        if (C >= 0x80) return false;
    Bytes = std::string(Text);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    using namespace dk;
    if (Size < 1) return 0;
    // The first byte picks the mark; the rest is the text.
    const uintptr_t Marks[] = {HandOverMark, HandOverUtf8Mark, 998};
    const uintptr_t Mark = Marks[Data[0] % 3];
    const std::string_view Bytes = fuzz::Text(Data + 1, Size - 1);
    std::vector<std::string> Paths{"left over"};
    const bool Taken = ReadHandOverText(Mark, Bytes, AsItIs, Paths);
    fuzz::Check(Taken || Paths.empty(), "a refused text gives no path");
    fuzz::Check(Mark != 998 || !Taken, "another mark is refused");
    size_t Total = 0;
    for (const auto& Path : Paths) {
        fuzz::Check(Path.find('\0') == std::string::npos, "no NUL inside a path");
        fuzz::Check(Mark != HandOverUtf8Mark || IsValidUtf8(Path), "UTF-8 paths are valid");
        Total += Path.size() + 1;
    }
    fuzz::Check(Total <= Bytes.size(), "nothing is read beyond the count");

    // Paths of a UTF-8 hand-over go out and come back whole.
    if (Taken && Mark == HandOverUtf8Mark) {
        const THandOver Out = MakeHandOverText(Paths, AsciiOnly);
        std::vector<std::string> Back;
        fuzz::Check(ReadHandOverText(Out.Mark, Out.Bytes, AsItIs, Back), "a made hand-over is taken");
        // An empty path, or one of commas, may not survive the comma text.
        bool Plain = true;
        for (const auto& Path : Paths) Plain = Plain && !Path.empty();
        if (Plain) fuzz::Check(Back == Paths, "made and read, the paths are the same");
    }
    return 0;
}
