#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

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

// An output that only counts the bytes written to it.
class TCountingStream final : public TStream {
public:
    int64_t Size() const override { return 0; }
    int64_t Position() const override { return 0; }
    void SetPosition(int64_t) override {}
    size_t Read(void*, size_t) override { return 0; }
    size_t Write(const void*, size_t Count) override
    {
        FWritten += int64_t(Count);
        return Count;
    }
    int64_t Written() const { return FWritten; }

private:
    std::atomic<int64_t> FWritten = 0;
};

TEST(StreamPipe, WritesGoOnWhileTheWriteBackWaitsForTheDisk)
{
    const int64_t Bytes = WriteBackEvery + 3 * int64_t(PipeChunkBytes) + 16;
    // Each chunk begins with its number, for the transform to know it
    // whichever thread has it.
    std::string Data(size_t(Bytes), 'x');
    for (size_t At = 0; At < Data.size(); At += PipeChunkBytes) Data[At] = char(At / PipeChunkBytes);
    TMemoryStream In;
    In.Write(Data.data(), Data.size());
    In.SetPosition(0);
    TSlowDiskStream Out(Bytes);
    // The chunks after the one that starts the write-back wait until it has
    // begun, so that it surely runs while there is more to write.
    const int64_t StartsWriteBack = WriteBackEvery / int64_t(PipeChunkBytes) - 1;
    std::atomic<bool> Began = true;
    int64_t Handed = 0;
    const TPipeSteps Steps{[&](uint8_t* Chunk, size_t) {
                               if (Chunk[0] > StartsWriteBack && !Out.AwaitWriteBack()) Began = false;
                           },
                           [&](size_t Written) { Handed += int64_t(Written); }};

    EXPECT_EQ(PipeChunks(In, Out, Bytes, Steps), Bytes);
    EXPECT_EQ(Handed, Bytes);
    EXPECT_TRUE(Began) << "no write-back began";
    EXPECT_EQ(Out.WriteBacks(), 1);
    EXPECT_FALSE(Out.GaveUp()) << "the writes waited for the write-back";
}

// A file that shrinks while it is read: chunk 5 reads short, and only once
// chunk 6 has been written or two seconds have passed. A pipe that wrote a
// chunk before it knew that none before it had ended the reading writes
// chunk 6 meanwhile; a sound one waits for chunk 5 and never writes it.
class TShrinkingFile {
public:
    static constexpr int64_t MiB = int64_t(1) << 20, HoleFrom = 5 * MiB + MiB / 2 + 7, HoleTo = 6 * MiB;
    static uint8_t Byte(int64_t At) { return uint8_t(At * 7 + At / 251); }

    class TInput final : public TStream {
    public:
        TInput(TShrinkingFile& File, int64_t Size) : FFile(File), FSize(Size) {}
        int64_t Size() const override { return FSize; }
        int64_t Position() const override { return FPosition; }
        void SetPosition(int64_t Position) override { FPosition = Position; }
        size_t Read(void*, size_t) override { return 0; }
        size_t Write(const void*, size_t) override { return 0; }
        size_t ReadAt(int64_t Offset, void* Buffer, size_t Count) override
        {
            if (Offset >= HoleFrom && Offset < HoleTo) return 0;
            if (Offset < HoleFrom && Offset + int64_t(Count) > HoleFrom) {
                FFile.AwaitWritePast();
                Count = size_t(HoleFrom - Offset);
            }
            Count = size_t(std::min<int64_t>(int64_t(Count), FSize - Offset));
            for (size_t i = 0; i < Count; ++i) static_cast<uint8_t*>(Buffer)[i] = Byte(Offset + int64_t(i));
            return Count;
        }

    private:
        TShrinkingFile& FFile;
        const int64_t FSize;
        int64_t FPosition = 0;
    };

    class TOutput final : public TStream {
    public:
        explicit TOutput(TShrinkingFile& File) : FFile(File) {}
        int64_t Size() const override { return int64_t(FData.size()); }
        int64_t Position() const override { return FPosition; }
        void SetPosition(int64_t Position) override { FPosition = Position; }
        size_t Read(void*, size_t) override { return 0; }
        size_t Write(const void*, size_t) override { return 0; }
        size_t WriteAt(int64_t Offset, const void* Buffer, size_t Count) override
        {
            std::lock_guard Lock(FFile.FMutex);
            if (size_t(Offset) + Count > FData.size()) FData.resize(size_t(Offset) + Count);
            std::memcpy(FData.data() + Offset, Buffer, Count);
            if (Offset >= HoleTo) FFile.FWrotePast = true;
            FFile.FChanged.notify_all();
            return Count;
        }
        const std::vector<uint8_t>& Data() const { return FData; }

    private:
        TShrinkingFile& FFile;
        std::vector<uint8_t> FData;
        int64_t FPosition = 0;
    };

private:
    void AwaitWritePast()
    {
        std::unique_lock Lock(FMutex);
        FChanged.wait_for(Lock, std::chrono::seconds(2), [&] { return FWrotePast; });
    }

    std::mutex FMutex;
    std::condition_variable FChanged;
    bool FWrotePast = false;
};

TEST(StreamPipe, AShortReadEndsTheOutputThereWhateverWasReadAfterIt)
{
    const int64_t Bytes = 9 * TShrinkingFile::MiB, Read = TShrinkingFile::HoleFrom, Whole = Read / 16 * 16;
    TShrinkingFile File;
    TShrinkingFile::TInput In(File, Bytes);
    TShrinkingFile::TOutput Out(File);
    int64_t Handed = 0;
    const TPipeSteps Steps{[](uint8_t* Data, size_t Length) {
                               for (size_t i = 0; i < Length; ++i) Data[i] ^= 0x5A;
                           },
                           [&](size_t Written) { Handed += int64_t(Written); }};

    EXPECT_EQ(PipeChunks(In, Out, Bytes, Steps), Read);
    EXPECT_EQ(Handed, Whole);
    ASSERT_EQ(Out.Size(), Whole) << "bytes after the short read were written";
    int64_t Wrong = 0;
    for (int64_t i = 0; i < Whole; ++i) Wrong += Out.Data()[size_t(i)] != (TShrinkingFile::Byte(i) ^ 0x5A);
    EXPECT_EQ(Wrong, 0);
    EXPECT_EQ(In.Position(), Read);
    EXPECT_EQ(Out.Position(), Whole);
}

// Whatever stops a step (a cancel in the progress, a failing cipher on
// either thread) stops the pipe: the exception passes on as it was, and no
// more than was transformed is written.
TEST(StreamPipe, AnExceptionInAStepStopsThePipe)
{
    struct TCase {
        const char* What;
        bool InTransform;
        int64_t AtChunk;
    };
    const TCase Cases[] = {
        {"the first progress call", false, 0},
        {"a progress call with both threads under way", false, 5},
        {"the cipher of the first chunk", true, 0},
        {"the cipher of a chunk with both threads under way", true, 6},
        {"the cipher of the last chunk", true, 11},
    };
    const int64_t Bytes = 12 * int64_t(PipeChunkBytes);
    TMemoryStream Source;
    Source.Write(std::string(size_t(Bytes), 'x').data(), size_t(Bytes));
    for (const TCase& c : Cases) {
        SCOPED_TRACE(c.What);
        Source.SetPosition(0);
        TCountingStream Out;
        std::atomic<int64_t> Transformed = 0;
        int64_t Handed = 0;
        const TPipeSteps Steps{
            [&](uint8_t*, size_t) {
                if (c.InTransform && Transformed >= c.AtChunk) throw std::runtime_error("stop");
                ++Transformed;
            },
            [&](size_t) {
                if (!c.InTransform && Handed == c.AtChunk) throw std::runtime_error("stop");
                ++Handed;
            }};
        EXPECT_THROW(PipeChunks(Source, Out, Bytes, Steps), std::runtime_error);
        const int64_t Written = Out.Written();
        EXPECT_LE(Written, Transformed * int64_t(PipeChunkBytes)) << "only what was transformed is written";
        EXPECT_LT(Written, Bytes);
    }
}

}  // namespace
}  // namespace dk
