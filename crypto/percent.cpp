#include "crypto/percent.h"

namespace dk {

int ProgressPercent(int64_t Position, int64_t Size)
{
    if (Size <= 0) return 100;
    if (Position >= Size) return 100;
    if (Position <= 0) return 0;
    // Position < Size here, so Position × 100 fits while Size does.
    if (Size <= INT64_MAX / 100) return int(Position * 100 / Size);
    // Beyond that (some 92 PB) add Position a hundred times modulo Size.
    const uint64_t S = uint64_t(Size), P = uint64_t(Position);
    uint64_t Rest = 0;
    int Percent = 0;
    for (int i = 0; i < 100; ++i) {
        Rest += P;  // below 2 × S, so below 2^64
        if (Rest >= S) {
            Rest -= S;
            ++Percent;
        }
    }
    return Percent;
}

int TPercentThrottle::Changed(int64_t Position, int64_t Size)
{
    if (Position < FNextAt && Size == FSize) return -1;
    const int Percent = ProgressPercent(Position, Size);
    FSize = Size;
    // The first position of the next percentage, ⌈(Percent + 1) × Size ÷ 100⌉,
    // where it can be computed without overflow; otherwise the next position.
    if (Percent < 100 && Size <= INT64_MAX / 100) FNextAt = ((Percent + 1) * Size + 99) / 100;
    else FNextAt = Position < INT64_MAX ? Position + 1 : Position;
    if (Percent == FLast) return -1;
    FLast = Percent;
    return Percent;
}

}  // namespace dk
