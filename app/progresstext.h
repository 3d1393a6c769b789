// How far a batch has come, in words: the progress window's line "File n
// of m · x of y · about t left". Portable, so that it is tested natively
// too; the caller gives the time, so the text depends on nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dk {

// Where a batch stands.
struct TBatchProgress {
    size_t File = 0;         // the file in hand, from 1
    size_t Files = 0;        // the files of the batch
    uint64_t Done = 0;       // the bytes done, of the files before and of the one in hand
    uint64_t Total = 0;      // the bytes of every file, as the batch found them when it began
    uint64_t ElapsedMs = 0;  // since the batch began
};

// A file larger than this makes a batch of one file say how far it has come.
inline constexpr uint64_t LargeFileBytes = uint64_t(100) << 20;
// The time left is not guessed before this much work.
inline constexpr uint64_t FirstEstimateMs = 2000;

// Whether a batch says how far it has come: more than one file, or one
// larger than LargeFileBytes.
bool SaysHowFar(size_t Files, uint64_t Total);

// "File n of m · x of y · about t left". The sizes go when the batch has no
// bytes at all (empty files only); the time left before FirstEstimateMs,
// before the first byte is done and once the last is.
std::string HowFarText(const TBatchProgress& Progress);

// A count with its thousands grouped: "10,000".
std::string CountText(uint64_t Count);
// A size as a person reads it: "512 bytes", "1.5 KB", "24 MB", "3.4 GB"
// (1 KB = 1024 bytes; a decimal below ten, whole numbers above).
std::string SizeText(uint64_t Bytes);
// A time as a person reads it: "1 second", "12 seconds", "5 minutes",
// "1.5 hours", "20 hours".
std::string TimeText(uint64_t Ms);

}  // namespace dk
