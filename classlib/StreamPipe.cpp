#include "classlib/StreamPipe.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "base/wipe.h"

namespace dk {

namespace {

std::atomic<TPipeProfile*> Profiling{nullptr};

using TClock = std::chrono::steady_clock;

// A stopwatch for the profile: each Lap gives the seconds since the last
// one. Reads no clock unless profiling.
class TLaps {
public:
    explicit TLaps(bool On) : FOn(On), FLast(On ? TClock::now() : TClock::time_point()) {}
    void Lap(double& Into)
    {
        if (!FOn) return;
        const TClock::time_point Now = TClock::now();
        Into += std::chrono::duration<double>(Now - FLast).count();
        FLast = Now;
    }

private:
    const bool FOn;
    TClock::time_point FLast;
};

// The calling thread takes the even chunks, the helper the odd ones. The
// reads and transforms run freely; the writes take turns, in order (as
// the file's lock makes them in any case), so that the output grows from
// its start as a disk likes it, and chunk i is written only once chunk
// i - 1 was, and was not the end: a short or failed read is the end, and
// nothing after it is written. The calling thread hands back the written
// chunks (Written) in order, after each of its own writes and at the end.
// A thread sleeps only when it is ahead: to write before the other's write
// before it is done, or at the end, for the other's last write.
class TPipe {
public:
    TPipe(TStream& In, TStream& Out, int64_t Bytes, size_t Granule, const TPipeSteps& Steps)
        : FIn(In), FOut(Out), FInBase(In.Position()), FOutBase(Out.Position()), FBytes(Bytes), FGranule(Granule),
          FSteps(Steps), FChunks((Bytes + int64_t(PipeChunkBytes) - 1) / int64_t(PipeChunkBytes)),
          FBuffers(std::make_unique_for_overwrite<uint8_t[]>(2 * PipeChunkBytes)),
          FProfile(Profiling.load(std::memory_order_relaxed))
    {
    }

    ~TPipe()
    {
        Stop(nullptr);
        if (FHelper.joinable()) FHelper.join();
        if (FWriteBacker.joinable()) FWriteBacker.join();
        SecureWipe(FBuffers.get(), 2 * PipeChunkBytes);
        if (FProfile) AddProfile();
    }

    TPipe(const TPipe&) = delete;
    TPipe& operator=(const TPipe&) = delete;

    // An exception on the calling thread passes on from here; the
    // destructor then stops the helpers.
    int64_t Run()
    {
        FHelper = std::thread([this] { Helper(); });
        TLaps Laps(FProfile != nullptr);
        Work(0, FTimes.Caller, Laps);
        HandBack(true, Laps);
        std::lock_guard Lock(FMutex);
        if (FError) std::rethrow_exception(FError);
        const int64_t Read = FEnd == FChunks ? FBytes : FEnd * int64_t(PipeChunkBytes) + int64_t(FEndGot);
        FIn.SetPosition(FInBase + Read);
        FOut.SetPosition(FOutBase + FWrittenBytes);
        if (FReadError) std::rethrow_exception(FReadError);
        return Read;
    }

private:
    int64_t Offset(int64_t Chunk) const { return Chunk * int64_t(PipeChunkBytes); }
    // The bytes of a chunk: whole chunks but the last.
    size_t ChunkLength(int64_t Chunk) const
    {
        return size_t(std::min<int64_t>(int64_t(PipeChunkBytes), FBytes - Offset(Chunk)));
    }

    // Thread t's chunks: t, t + 2, ...
    void Work(int t, TPipeProfile::TThread& Times, TLaps& Laps)
    {
        uint8_t* const Data = FBuffers.get() + size_t(t) * PipeChunkBytes;
        for (int64_t i = t; i < FChunks && !FStop.load(std::memory_order_relaxed); i += 2) {
            const size_t Want = ChunkLength(i);
            size_t Got = 0;
            std::exception_ptr ReadError;
            try {
                Got = FIn.ReadFullyAt(FInBase + Offset(i), Data, Want);
            } catch (...) {
                ReadError = std::current_exception();
            }
            Laps.Lap(Times.Read);
            const bool End = ReadError || Got != Want;
            if (End) Ended(i, Got, ReadError);
            const size_t Length = Got / FGranule * FGranule;
            if (Length) FSteps.Transform(Data, Length);
            Laps.Lap(Times.Transform);
            if (!AwaitTurn(t, i)) return;
            Laps.Lap(Times.Waits);
            if (Length) FOut.WriteFullyAt(FOutBase + Offset(i), Data, Length);
            Laps.Lap(Times.Write);
            Wrote(t, i, Length);
            if (t == 0) HandBack(false, Laps);
            if (End) return;
        }
    }

    void Helper()
    {
        TLaps Laps(FProfile != nullptr);
        try {
            Work(1, FTimes.Helper, Laps);
        } catch (...) {
            Stop(std::current_exception());
        }
        std::lock_guard Lock(FMutex);
        FHelperDone = true;
        if (FWaiters) FChanged.notify_all();
    }

    // Chunk i ended the reading: the first such chunk is the end.
    void Ended(int64_t i, size_t Got, const std::exception_ptr& Error)
    {
        std::lock_guard Lock(FMutex);
        if (i < FEnd) {
            FEnd = i;
            FEndGot = Got;
            FReadError = Error;
        }
        if (FWaiters) FChanged.notify_all();
    }

    // Whether thread t may write chunk i: chunk i - 1 written, and not
    // the end. False when it never will be (an end before i, or a stop).
    bool AwaitTurn(int t, int64_t i)
    {
        std::unique_lock Lock(FMutex);
        for (;;) {
            if (FStop.load(std::memory_order_relaxed) || FEnd < i) return false;
            if (i == 0 || FUnwritten[1 - t] > i) return true;
            Sleep(Lock);
        }
    }

    void Wrote(int t, int64_t i, size_t Length)
    {
        bool Ask = false;
        {
            std::lock_guard Lock(FMutex);
            FUnwritten[t] = i + 2;
            const int64_t Before = FWrittenBytes;
            FWrittenBytes += int64_t(Length);
            if (FWrittenBytes / WriteBackEvery > Before / WriteBackEvery) {
                // The write-back helper starts with the first write-back
                // asked; one asked while another runs follows it, and
                // nobody waits for it.
                FWriteBackAsked = true;
                if (!FWriteBacker.joinable()) FWriteBacker = std::thread([this] { WriteBacks(); });
                else Ask = true;
            }
            if (FWaiters) FChanged.notify_all();
        }
        if (Ask) FWriteBackCv.notify_one();
    }

    // The calling thread's: calls Written for every chunk written after
    // those handed back so far, in order; at the end (Final), until the
    // helper has stopped. Nothing more after a failure.
    void HandBack(bool Final, TLaps& Laps)
    {
        std::unique_lock Lock(FMutex);
        for (;;) {
            if (FError) return;
            const int64_t Written = std::min({FUnwritten[0], FUnwritten[1], FChunks});
            if (FDrained < Written) {
                const int64_t From = FDrained, End = FEnd;
                const size_t EndGot = FEndGot;
                FDrained = Written;
                Lock.unlock();
                for (int64_t c = From; c < Written; ++c)
                    FSteps.Written((c == End ? EndGot : ChunkLength(c)) / FGranule * FGranule);
                Laps.Lap(FTimes.Handback);
                Lock.lock();
                continue;
            }
            if (!Final || FHelperDone) return;
            Sleep(Lock);
            Laps.Lap(FTimes.Caller.Waits);
        }
    }

    void Sleep(std::unique_lock<std::mutex>& Lock)
    {
        ++FWaiters;
        ++FTimes.Wakeups;
        FChanged.wait(Lock);
        --FWaiters;
    }

    // Stops both threads after the chunk in hand, for Error (the first
    // one counts) or for the end of the pipe.
    void Stop(const std::exception_ptr& Error)
    {
        {
            std::lock_guard Lock(FMutex);
            if (Error && !FError) FError = Error;
            FStop.store(true, std::memory_order_relaxed);
        }
        FChanged.notify_all();
        FWriteBackCv.notify_one();
    }

    void WriteBacks()
    {
        TLaps Laps(FProfile != nullptr);
        std::unique_lock Lock(FMutex);
        for (;;) {
            FWriteBackCv.wait(Lock, [&] { return FStop.load(std::memory_order_relaxed) || FWriteBackAsked; });
            if (FStop.load(std::memory_order_relaxed)) return;
            FWriteBackAsked = false;
            Lock.unlock();
            double Idle = 0, Took = 0;
            Laps.Lap(Idle);
            FOut.WriteBack();
            Laps.Lap(Took);
            Lock.lock();
            FTimes.WriteBack += Took;
            ++FTimes.WriteBacks;
        }
    }

    void AddProfile()
    {
        TPipeProfile& P = *FProfile;
        const auto Add = [](TPipeProfile::TThread& To, const TPipeProfile::TThread& From) {
            To.Read += From.Read;
            To.Transform += From.Transform;
            To.Write += From.Write;
            To.Waits += From.Waits;
        };
        Add(P.Caller, FTimes.Caller);
        Add(P.Helper, FTimes.Helper);
        P.Handback += FTimes.Handback;
        P.WriteBack += FTimes.WriteBack;
        P.Chunks += FChunks;
        P.WriteBacks += FTimes.WriteBacks;
        P.Wakeups += FTimes.Wakeups;
    }

    TStream& FIn;
    TStream& FOut;
    const int64_t FInBase, FOutBase;
    const int64_t FBytes;
    const size_t FGranule;
    const TPipeSteps& FSteps;
    const int64_t FChunks;
    std::unique_ptr<uint8_t[]> FBuffers;  // a chunk for each thread

    std::mutex FMutex;
    std::condition_variable FChanged, FWriteBackCv;
    int FWaiters = 0;
    int64_t FUnwritten[2] = {0, 1};   // each thread's first chunk not written
    int64_t FEnd = FChunks;           // the first chunk that ended the reading
    size_t FEndGot = 0;               // the bytes read of it
    int64_t FDrained = 0;             // chunks handed back
    int64_t FWrittenBytes = 0;
    bool FHelperDone = false, FWriteBackAsked = false;
    std::atomic<bool> FStop{false};  // set under the lock, looked at without it between chunks
    std::exception_ptr FError, FReadError;
    std::thread FHelper, FWriteBacker;

    // Each thread its own part, added to the profile once all have stopped.
    TPipeProfile* const FProfile;
    TPipeProfile FTimes;
};

// One chunk: read, transformed and written here, with nobody to hand it
// to, and without the helpers' locks and events (which cost a small file
// more than its bytes do).
int64_t OneChunk(TStream& In, TStream& Out, size_t Bytes, const TPipeSteps& Steps, size_t Granule)
{
    const std::unique_ptr<uint8_t[]> Buffer = std::make_unique_for_overwrite<uint8_t[]>(Bytes);
    struct TWipe {
        uint8_t* Data;
        size_t Size;
        ~TWipe() { SecureWipe(Data, Size); }
    } Wipe{Buffer.get(), Bytes};
    const size_t Got = In.ReadFully(Buffer.get(), Bytes);
    const size_t Length = Got / Granule * Granule;
    if (Length) Steps.Transform(Buffer.get(), Length);
    Out.WriteFully(Buffer.get(), Length);
    Steps.Written(Length);
    return int64_t(Got);
}

}  // namespace

int64_t PipeChunks(TStream& In, TStream& Out, int64_t Bytes, const TPipeSteps& Steps, size_t Granule)
{
    if (Bytes <= 0) return 0;
    if (Bytes <= int64_t(PipeChunkBytes)) return OneChunk(In, Out, size_t(Bytes), Steps, Granule);
    TPipe Pipe(In, Out, Bytes, Granule, Steps);
    return Pipe.Run();
}

void ProfilePipes(TPipeProfile* Into) { Profiling.store(Into, std::memory_order_relaxed); }

}  // namespace dk
