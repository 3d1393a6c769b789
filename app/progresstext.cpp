#include "app/progresstext.h"

namespace dk {

namespace {

// "1 second", "2 seconds".
std::string Counted(uint64_t Count, const char* Unit)
{
    return std::to_string(Count) + " " + Unit + (Count == 1 ? "" : "s");
}

// Tenths as "d.d".
std::string Tenths(uint64_t Value) { return std::to_string(Value / 10) + "." + std::to_string(Value % 10); }

}  // namespace

bool SaysHowFar(size_t Files, uint64_t Total) { return Files > 1 || Total > LargeFileBytes; }

std::string CountText(uint64_t Count)
{
    std::string Digits = std::to_string(Count), Text;
    for (size_t i = 0; i < Digits.size(); ++i) {
        if (i > 0 && (Digits.size() - i) % 3 == 0) Text += ',';
        Text += Digits[i];
    }
    return Text;
}

std::string SizeText(uint64_t Bytes)
{
    if (Bytes < 1000) return Counted(Bytes, "byte");
    static const char* const Units[] = {"KB", "MB", "GB", "TB"};
    uint64_t Unit = 1024;
    for (const char* Name : Units) {
        const uint64_t Whole = Bytes / Unit, Rest = Bytes % Unit;
        // Rest × 10 stays far below 2^64: Unit is at most 2^40.
        const uint64_t InTenths = Whole * 10 + (Rest * 10 + Unit / 2) / Unit;
        if (InTenths < 100) return Tenths(InTenths) + " " + Name;
        const uint64_t Rounded = Whole + (Rest >= Unit / 2 ? 1 : 0);
        if (Rounded < 1000 || Name == Units[3]) return std::to_string(Rounded) + " " + Name;
        Unit *= 1024;
    }
    return {};  // not reached: the last unit takes any size
}

std::string TimeText(uint64_t Ms)
{
    const uint64_t Seconds = Ms / 1000 + (Ms % 1000 != 0 || Ms == 0 ? 1 : 0);  // never "0 seconds"
    if (Seconds < 60) return Counted(Seconds, "second");
    const uint64_t Minutes = (Seconds + 30) / 60;
    if (Minutes < 60) return Counted(Minutes, "minute");
    const uint64_t HourTenths = (Seconds * 10 + 1800) / 3600;
    if (HourTenths >= 100 || HourTenths % 10 == 0) return Counted((Seconds + 1800) / 3600, "hour");
    return Tenths(HourTenths) + " hours";
}

std::string HowFarText(const TBatchProgress& Progress)
{
    std::string Text = "File " + CountText(Progress.File) + " of " + CountText(Progress.Files);
    if (Progress.Total == 0) return Text;
    const uint64_t Done = Progress.Done < Progress.Total ? Progress.Done : Progress.Total;
    Text += " · " + SizeText(Done) + " of " + SizeText(Progress.Total);
    if (Progress.ElapsedMs < FirstEstimateMs || Done == 0 || Done == Progress.Total) return Text;
    // The bytes left at the pace of the bytes done. In floating point: the
    // product of a long time and a large size passes 2^64.
    // A guess beyond a year (one byte done in two seconds) says a year.
    constexpr double Year = 365.0 * 24 * 3600 * 1000;
    const double Left = double(Progress.ElapsedMs) * double(Progress.Total - Done) / double(Done);
    return Text + " · about " + TimeText(uint64_t(Left < Year ? Left : Year)) + " left";
}

}  // namespace dk
