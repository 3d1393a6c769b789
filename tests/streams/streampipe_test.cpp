#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "classlib/StreamPipe.h"
#include "classlib/Streams.h"

namespace dk {
namespace {

// An output on a slow disk: its write-back waits until everything has been
// written (or gives up after a long while), as a flush that cannot finish
// before the writes stop would. A pipe that waited for its own write-back
// before writing on would stand still until the write-back gave up.
class TSlowDiskStream final : public TStream {
public:
    explicit TSlowDiskStream(int64_t Expected) : FExpected(Expected) {}

    int64_t Size() const override { return FWritten; }
    int64_t Position() const override { return FWritten; }
    void SetPosition(int64_t) override {}
    size_t Read(void*, size_t) override { return 0; }
    size_t Write(const void*, size_t Count) override
    {
        {
            std::lock_guard Lock(FMutex);
            FWritten += int64_t(Count);
        }
        FChanged.notify_all();
        return Count;
    }
    void WriteBack() noexcept override
    {
        std::unique_lock Lock(FMutex);
        ++FWriteBacks;
        FChanged.notify_all();
        if (!FChanged.wait_for(Lock, std::chrono::seconds(60), [&] { return FWritten == FExpected; }))
            FGaveUp = true;
    }

    int WriteBacks()
    {
        std::lock_guard Lock(FMutex);
        return FWriteBacks;
    }
    // Waits until a write-back has begun; false when none began for long.
    bool AwaitWriteBack()
    {
        std::unique_lock Lock(FMutex);
        return FChanged.wait_for(Lock, std::chrono::seconds(60), [&] { return FWriteBacks > 0; });
    }
    bool GaveUp()
    {
        std::lock_guard Lock(FMutex);
        return FGaveUp;
    }

private:
    const int64_t FExpected;
    std::mutex FMutex;
    std::condition_variable FChanged;
    int64_t FWritten = 0;
    int FWriteBacks = 0;
    bool FGaveUp = false;
};

TEST(StreamPipe, WritesGoOnWhileTheWriteBackWaitsForTheDisk)
{
    const int64_t Bytes = WriteBackEvery + 3 * int64_t(PipeChunkBytes) + 16;
    TMemoryStream In;
    In.Write(std::string(size_t(Bytes), 'x').data(), size_t(Bytes));
    In.SetPosition(0);
    TSlowDiskStream Out(Bytes);
    // The chunks after the one that starts the write-back wait until it has
    // begun, so that it surely runs while there is more to write.
    const int64_t StartsWriteBack = WriteBackEvery / int64_t(PipeChunkBytes) - 1;
    int64_t Chunk = 0, Handed = 0;
    bool Began = true;
    const TPipeSteps Steps{[&](uint8_t*, size_t) {
                               if (Chunk++ > StartsWriteBack) Began = Began && Out.AwaitWriteBack();
                           },
                           [&](size_t Written) { Handed += int64_t(Written); }};

    EXPECT_EQ(PipeChunks(In, Out, Bytes, Steps), Bytes);
    EXPECT_EQ(Handed, Bytes);
    EXPECT_TRUE(Began) << "no write-back began";
    EXPECT_EQ(Out.WriteBacks(), 1);
    EXPECT_FALSE(Out.GaveUp()) << "the writes waited for the write-back";
}

// Whatever stops the calling thread (a cancel in the progress, a failing
// cipher) stops the helpers: the exception passes on as it was, and no
// more than was transformed is written.
TEST(StreamPipe, AnExceptionOnTheCallingThreadStopsTheHelpers)
{
    struct TCase {
        const char* What;
        bool InTransform;
        int64_t AtChunk;
    };
    const TCase Cases[] = {
        {"the first progress call", false, 0},
        {"a progress call with the ring full", false, 5},
        {"the cipher of the first chunk", true, 0},
        {"the cipher with the ring full", true, 6},
    };
    const int64_t Bytes = 12 * int64_t(PipeChunkBytes);
    TMemoryStream Source;
    Source.Write(std::string(size_t(Bytes), 'x').data(), size_t(Bytes));
    for (const TCase& c : Cases) {
        SCOPED_TRACE(c.What);
        Source.SetPosition(0);
        TMemoryStream Out;
        int64_t Transformed = 0, Handed = 0;
        const TPipeSteps Steps{
            [&](uint8_t*, size_t) {
                if (c.InTransform && Transformed == c.AtChunk) throw std::runtime_error("stop");
                ++Transformed;
            },
            [&](size_t) {
                if (!c.InTransform && Handed == c.AtChunk) throw std::runtime_error("stop");
                ++Handed;
            }};
        EXPECT_THROW(PipeChunks(Source, Out, Bytes, Steps), std::runtime_error);
        const int64_t Written = Out.Size();
        EXPECT_LE(Written, Transformed * int64_t(PipeChunkBytes)) << "only what was transformed is written";
        EXPECT_LT(Written, Bytes);
    }
}

}  // namespace
}  // namespace dk
