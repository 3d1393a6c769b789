// The whole percentage of an operation's progress, and the throttle that
// passes on only its changes: a cipher operation reports its progress every
// 64 bytes, while a person sees at most a hundred steps.
#pragma once

#include <cstdint>

namespace dk {

// Position × 100 ÷ Size, rounded down, without overflow; a Size of 0 gives
// 100.
int ProgressPercent(int64_t Position, int64_t Size);

// Turns the progress calls of one operation at a time into the changes of
// its percentage. The state is the throttle's own: each operation, or each
// run of operations one after another, has one.
class TPercentThrottle {
public:
    // The percentage at Position of Size when it differs from the last one
    // given, -1 when it does not. Most calls end at one comparison: sixteen
    // million calls for a gigabyte, about a hundred changes.
    int Changed(int64_t Position, int64_t Size);
    // The next call starts a new operation: it gives its percentage.
    void Reset() { *this = TPercentThrottle(); }

private:
    int64_t FSize = -1;
    int64_t FNextAt = 0;  // the first position at which the percentage changes
    int FLast = -1;
};

}  // namespace dk
