/*
 * Checks how progress is turned into whole percentages and how repeated ones are held back.
 * ProgressPercent computes the figure from a position and a size; TPercentThrottle remembers what
 * it gave last and returns a percentage only when it changes, otherwise -1. Because of that memory
 * the order of calls matters, and Reset has to come between two files.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "crypto/aes.h"
#include "crypto/percent.h"

namespace dk {
namespace {

TEST(ProgressPercent, RoundsDownAndReaches100OnlyAtTheEnd)
{
    // This is above 32 bits and odd, so Big / 2 falls just short of half and gives 49. For sizes
    // near INT64_MAX, position times 100 would no longer fit in 64 bits.
    const int64_t Big = (int64_t(5) << 30) + 3;
    const struct {
        int64_t Position, Size;
        int Percent;
    } Cases[] = {
        {0, 0, 100},
        {0, 100, 0},
        {99, 100, 99},
        {100, 100, 100},
        {1, 3, 33},
        {2, 3, 66},
        {Big / 2, Big, 49},
        {Big - 1, Big, 99},
        {Big, Big, 100},
        {INT64_MAX - 1, INT64_MAX, 99},
        {2147483647, 2147483647, 100},
        {21474836, 21474837, 99},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(testing::Message() << Case.Position << " of " << Case.Size);
        EXPECT_EQ(ProgressPercent(Case.Position, Case.Size), Case.Percent);
    }
}

// What the throttle gives for a run of calls: each change of the
// percentage, -1 for every call that does not change it.
TEST(PercentThrottle, GivesEachChangeOnceAndNothingElse)
{
    const int64_t Huge = INT64_MAX;  // beyond the exact formula for the next step
    struct Call {
        int64_t Position, Size;
        int Given;
    };
    const struct {
        const char* What;
        // The calls of one case share a throttle, so each result depends on those before it. With
        // size 1000, 7 percent begins at byte 70; position 64 of size 128 must still give 50, so
        // that step cannot be kept for another size.
        std::vector<Call> Calls;
    } Cases[] = {
        {"steps of 64 through 1000 bytes, and the final call at the same end",
         {{64, 1000, 6},
          {128, 1000, 12},
          {192, 1000, 19},
          {256, 1000, 25},
          {320, 1000, 32},
          {384, 1000, 38},
          {448, 1000, 44},
          {512, 1000, 51},
          {576, 1000, 57},
          {640, 1000, 64},
          {704, 1000, 70},
          {768, 1000, 76},
          {832, 1000, 83},
          {896, 1000, 89},
          {960, 1000, 96},
          {1000, 1000, 100},
          {1000, 1000, -1}}},
        {"an empty input is done at once", {{0, 0, 100}, {0, 0, -1}}},
        {"a percentage stays until its last byte",
         {{64, 12800, 0}, {127, 12800, -1}, {128, 12800, 1}, {255, 12800, -1}, {256, 12800, 2}}},
        {"the first position of a percentage that is not a whole byte rounds up",
         {{1, 150, 0}, {2, 150, 1}, {3, 150, 2}, {4, 150, -1}, {5, 150, 3}}},
        {"another size is looked at even before the next step",
         {{64, 1000, 6}, {64, 128, 50}, {64, 6400, 1}, {64, 1000, 6}}},
        {"a size too large for the exact step is looked at every call",
         {{Huge / 3, Huge, 33}, {Huge / 3 + 1, Huge, -1}, {Huge / 100 * 99, Huge, 98}, {Huge, Huge, 100}}},
        {"the same position again gives nothing new", {{64, 80, 80}, {64, 80, -1}}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        TPercentThrottle Throttle;
        for (const Call& c : Case.Calls)
            EXPECT_EQ(Throttle.Changed(c.Position, c.Size), c.Given) << c.Position << " of " << c.Size;
    }
}

// The calls of a whole operation (every ProgressStep bytes, then the end):
// a file of more than a hundred steps shows every percentage once, in
// order; and Reset starts the next file afresh, even at the percentage
// where the last one ended.
TEST(PercentThrottle, AWholeFileShowsEveryPercentageAndResetStartsAfresh)
{
    std::vector<int> Every(101);
    std::iota(Every.begin(), Every.end(), 0);
    // Run does not reset the throttle itself, so the caller decides whether earlier state carries
    // over.
    const auto Run = [](TPercentThrottle& Throttle, int64_t Size) {
        std::vector<int> Given;
        const auto See = [&](int64_t Position) {
            if (const int Percent = Throttle.Changed(Position, Size); Percent >= 0) Given.push_back(Percent);
        };
        for (int64_t p = ProgressStep; p <= Size; p += ProgressStep) See(p);
        // When Size is a multiple of ProgressStep the loop has already reported the end, and this
        // second call must add nothing.
        See(Size);
        return Given;
    };
    TPercentThrottle Throttle;
    // 6464 bytes are 101 steps of 64: the first is 0.99 percent and gives 0, the second gives 1,
    // the last gives 100. With 6400 the first step would already be 1 percent and 0 would be
    // missing.
    for (const int64_t Size : {int64_t(6400) + 64, int64_t(1) << 20, (int64_t(3) << 20) + 17}) {
        SCOPED_TRACE(Size);
        Throttle.Reset();
        EXPECT_EQ(Run(Throttle, Size), Every);
    }
    Throttle.Reset();
    EXPECT_EQ(Run(Throttle, 100), (std::vector<int>{64, 100}));
    // The throttle still stands at 100 percent of the same size, so even the lower position 64
    // gives nothing.
    EXPECT_EQ(Run(Throttle, 100), std::vector<int>{}) << "without Reset, the same file's end is no change";
    Throttle.Reset();
    EXPECT_EQ(Run(Throttle, 100), (std::vector<int>{64, 100})) << "after Reset";
}

}  // namespace
}  // namespace dk
