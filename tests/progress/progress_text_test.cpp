// The progress window's line as text: which batches have one, and what it
// says for given counts, bytes and elapsed times (the time is given, no
// clock runs).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/progresstext.h"

namespace dk {
namespace {

// Units step by 1024, ten bits at a time, although the expected texts call them KB, MB, GB and TB.
constexpr uint64_t KiB = 1024, MiB = KiB << 10, GiB = MiB << 10, TiB = GiB << 10;
constexpr uint64_t Second = 1000, Minute = 60 * Second, Hour = 60 * Minute;

TEST(ProgressText, WhichBatchesSayHowFar)
{
    // For one file the limit is exclusive: LargeFileBytes itself says nothing, one byte more does.
    // With two or three files even a small or zero total says how far.
    const struct {
        size_t Files;
        uint64_t Total;
        bool Says;
    } Cases[] = {
        {1, 0, false}, {1, 5 * MiB, false}, {1, LargeFileBytes, false}, {1, LargeFileBytes + 1, true},
        {2, 0, true},  {3, 30, true},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(SaysHowFar(Case.Files, Case.Total), Case.Says) << Case.Files << " files, " << Case.Total << " bytes";
}

TEST(ProgressText, SizesInThePersonsUnits)
{
    // A size moves up a unit as soon as it would show 1000, not at 1024; TB is the last unit and
    // just grows. Below ten there is one decimal: 410 MB is 0.4 GB, hence "3.4 GB". UINT64_MAX is
    // one byte short of 2^64, and 2^64 / 2^40 is 16777216.
    const struct {
        uint64_t Bytes;
        const char* Text;
    } Cases[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {999, "999 bytes"},
        {1000, "1.0 KB"},  // 0.98 KB rounds to one
        {1536, "1.5 KB"},
        {10 * KiB - 1, "10 KB"},  // 9.999 KB rounds up past the decimals
        {999 * KiB, "999 KB"},
        {1000 * KiB, "1.0 MB"},  // never "1000 KB"
        {24 * MiB, "24 MB"},
        {GiB, "1.0 GB"},
        {3 * GiB + 5, "3.0 GB"},
        {3 * GiB + 410 * MiB, "3.4 GB"},
        {999 * GiB + 600 * MiB, "1.0 TB"},  // 999.6 GB rounds to 1000 GB
        {2 * TiB, "2.0 TB"},
        {UINT64_MAX, "16777216 TB"},
    };
    for (const auto& Case : Cases) EXPECT_EQ(SizeText(Case.Bytes), Case.Text) << Case.Bytes << " bytes";
}

TEST(ProgressText, TimesInThePersonsUnits)
{
    // Seconds round up, so 59,001 ms becomes 60 seconds and shows as a minute. Minutes round to
    // the nearest: 89 s is 1.48 and gives 1, 90 s is 1.5 and gives 2. Hours have one decimal below
    // ten, left out when zero: 9 h 57 min is 9.95 and gives 10.
    const struct {
        uint64_t Ms;
        const char* Text;
    } Cases[] = {
        {1, "1 second"},  // what is left is never "0 seconds"
        {Second, "1 second"},
        {Second + 1, "2 seconds"},
        {59 * Second, "59 seconds"},
        {59 * Second + 1, "1 minute"},
        {89 * Second, "1 minute"},
        {90 * Second, "2 minutes"},
        {59 * Minute + 29 * Second, "59 minutes"},
        {59 * Minute + 30 * Second, "1 hour"},
        {90 * Minute, "1.5 hours"},
        {2 * Hour, "2 hours"},
        {9 * Hour + 56 * Minute, "9.9 hours"},
        {9 * Hour + 57 * Minute, "10 hours"},
        {20 * Hour + 29 * Minute, "20 hours"},
    };
    for (const auto& Case : Cases) EXPECT_EQ(TimeText(Case.Ms), Case.Text) << Case.Ms << " ms";
}

TEST(ProgressText, TheLine)
{
    const struct {
        const char* What;
        // In order: current file, file count, bytes done, total bytes, elapsed ms. Time left is
        // elapsed * remaining / done: 2000 ms * 2 MB / 1 MB is 4 seconds. In the 1000-hour case
        // that product passes 64 bits, and one byte in two seconds ends at 8760 hours, which is
        // 365 days. Done is held to the total, so a grown file leaves no negative rest.
        TBatchProgress Progress;
        const char* Text;
    } Cases[] = {
        {"the start", {1, 3, 0, 3 * MiB, 0}, "File 1 of 3 · 0 bytes of 3.0 MB"},
        {"no guess before two seconds", {2, 3, MiB, 3 * MiB, 1999}, "File 2 of 3 · 1.0 MB of 3.0 MB"},
        {"a guess from two seconds on",
         {2, 3, MiB, 3 * MiB, 2000},
         "File 2 of 3 · 1.0 MB of 3.0 MB · about 4 seconds left"},
        {"one large file", {1, 1, 512 * MiB, GiB, Minute}, "File 1 of 1 · 512 MB of 1.0 GB · about 1 minute left"},
        {"many small files",
         {1234, 10000, 400 * MiB, 1600 * MiB, 20 * Minute},
         "File 1,234 of 10,000 · 400 MB of 1.6 GB · about 1 hour left"},
        {"hours", {2, 5, 100 * GiB, 250 * GiB, 2 * Hour}, "File 2 of 5 · 100 GB of 250 GB · about 3 hours left"},
        {"a long time and a large size",
         {1, 2, 5 * TiB, 20 * TiB, 1000 * Hour},
         "File 1 of 2 · 5.0 TB of 20 TB · about 3000 hours left"},
        {"no byte done yet", {2, 3, 0, 3 * MiB, 10 * Second}, "File 2 of 3 · 0 bytes of 3.0 MB"},
        {"one byte in two seconds",
         {1, 2, 1, TiB, 2 * Second},
         "File 1 of 2 · 1 byte of 1.0 TB · about 8760 hours left"},
        {"every byte done", {3, 3, 3 * MiB, 3 * MiB, 10 * Second}, "File 3 of 3 · 3.0 MB of 3.0 MB"},
        {"a file that grew since the start", {3, 3, 4 * MiB, 3 * MiB, 10 * Second}, "File 3 of 3 · 3.0 MB of 3.0 MB"},
        {"empty files only", {2, 3, 0, 0, 10 * Second}, "File 2 of 3"},
    };
    for (const auto& Case : Cases) EXPECT_EQ(HowFarText(Case.Progress), Case.Text) << Case.What;
}

}  // namespace
}  // namespace dk
