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

// Chunk i goes to slot i % ring. The calling thread reads it into its slot
// when the chunk a ring before it has been written and handed back (its
// Written call), transforms it and issues it; the writer writes the issued
// chunks in order. Each side sleeps only when it must: the writer when
// nothing is issued, the calling thread when the ring is full, and then
// until half of it is written, so that a side that runs ahead wakes the
// other once per half a ring, not once per chunk.
class TPipe {
public:
    TPipe(TStream& In, TStream& Out, int64_t Bytes, size_t Granule)
        : FIn(In), FOut(Out), FBytes(Bytes), FGranule(Granule),
          FChunks((Bytes + int64_t(PipeChunkBytes) - 1) / int64_t(PipeChunkBytes)),
          FRing(size_t(std::min<int64_t>(FChunks, int64_t(PipeRing)))),
          FBuffers(std::make_unique_for_overwrite<uint8_t[]>(FRing * PipeChunkBytes)),
          FLengths(std::make_unique<size_t[]>(FRing)), FProfile(Profiling.load(std::memory_order_relaxed))
    {
    }

    ~TPipe()
    {
        {
            std::lock_guard Lock(FMutex);
            FStop = true;
        }
        FWriterCv.notify_one();
        FWriteBackCv.notify_one();
        if (FWriter.joinable()) FWriter.join();
        if (FWriteBacker.joinable()) FWriteBacker.join();
        SecureWipe(FBuffers.get(), FRing * PipeChunkBytes);
        if (FProfile) AddProfile();
    }

    TPipe(const TPipe&) = delete;
    TPipe& operator=(const TPipe&) = delete;

    int64_t Run(const TPipeSteps& Steps)
    {
        FWriter = std::thread([this] { WriteChunks(); });
        TLaps Laps(FProfile != nullptr);
        int64_t Read = 0;
        std::exception_ptr ReadError;
        for (int64_t i = 0; i < FChunks; ++i) {
            // Its slot free: the chunk a ring before it written and handed
            // back; when the ring is full, half of it.
            const int64_t Behind = i - int64_t(FRing);
            if (Behind >= 0 && !AwaitWritten(Steps, Behind + 1, Behind + int64_t(std::max<size_t>(1, FRing / 2)), Laps))
                break;
            const size_t Want = ChunkLength(i);
            size_t Got = 0;
            try {
                Got = FIn.ReadFully(Data(i), Want);
            } catch (...) {
                ReadError = std::current_exception();
            }
            Laps.Lap(FTimes.Read);
            // A failed or short read is the last chunk.
            const bool Ended = ReadError || Got != Want;
            const size_t Length = Got / FGranule * FGranule;
            if (Length) Steps.Transform(Data(i), Length);
            Laps.Lap(FTimes.Transform);
            Read += int64_t(Got);
            Issue(i, Length, Ended);
            if (Ended) break;
        }
        AwaitWritten(Steps, FIssued, FIssued, Laps);  // FIssued: set by this thread only
        std::exception_ptr WriteError;
        {
            std::lock_guard Lock(FMutex);
            WriteError = FWriteError;
        }
        if (WriteError) std::rethrow_exception(WriteError);
        if (ReadError) std::rethrow_exception(ReadError);
        return Read;
    }

private:
    uint8_t* Data(int64_t Chunk) { return FBuffers.get() + size_t(Chunk) % FRing * PipeChunkBytes; }
    // The bytes of a chunk: whole chunks but the last.
    size_t ChunkLength(int64_t Chunk) const
    {
        return size_t(std::min<int64_t>(int64_t(PipeChunkBytes), FBytes - Chunk * int64_t(PipeChunkBytes)));
    }

    // Hands chunk i, transformed, to the writer; Last when no more follow.
    void Issue(int64_t i, size_t Length, bool Last)
    {
        bool Wake;
        {
            std::lock_guard Lock(FMutex);
            FLengths[size_t(i) % FRing] = Length;
            FIssued = i + 1;
            FEnded = Last || FIssued == FChunks;
            Wake = FWriterWaiting;
        }
        if (Wake) FWriterCv.notify_one();
    }

    // Hands back every written chunk until at least Need are written; when
    // that means sleeping, sleeps until Target (at least Need, at most all
    // issued) are. False when a write failed.
    bool AwaitWritten(const TPipeSteps& Steps, int64_t Need, int64_t Target, TLaps& Laps)
    {
        std::unique_lock Lock(FMutex);
        for (;;) {
            if (FWriteError) return false;
            if (FDrained < FWritten) {
                const int64_t From = FDrained, To = FWritten;
                FDrained = To;
                Lock.unlock();
                for (int64_t d = From; d < To; ++d) Steps.Written(FLengths[size_t(d) % FRing]);
                Laps.Lap(FTimes.Handback);
                Lock.lock();
                continue;
            }
            if (FWritten >= Need) return true;
            FWakeAt = Target;
            FCallerWaiting = true;
            ++FTimes.Wakeups;
            FCallerCv.wait(Lock);
            FCallerWaiting = false;
            Laps.Lap(FTimes.CallerWaits);
        }
    }

    void WriteChunks()
    {
        TLaps Laps(FProfile != nullptr);
        int64_t SinceWriteBack = 0;
        for (int64_t i = 0; i < FChunks; ++i) {
            size_t Length;
            {
                std::unique_lock Lock(FMutex);
                while (!FStop && FIssued <= i && !FEnded) {
                    FWriterWaiting = true;
                    ++FWriterWakeups;
                    FWriterCv.wait(Lock);
                    FWriterWaiting = false;
                }
                if (FStop || FIssued <= i) return;
                Length = FLengths[size_t(i) % FRing];
            }
            Laps.Lap(FWriterTimes.WriterWaits);
            try {
                FOut.WriteFully(Data(i), Length);
            } catch (...) {
                {
                    std::lock_guard Lock(FMutex);
                    FWriteError = std::current_exception();
                }
                FCallerCv.notify_one();
                return;
            }
            Laps.Lap(FWriterTimes.Write);
            SinceWriteBack += int64_t(Length);
            if (SinceWriteBack >= WriteBackEvery) {
                AskWriteBack();
                SinceWriteBack = 0;
            }
            bool Wake;
            {
                std::lock_guard Lock(FMutex);
                FWritten = i + 1;
                Wake = FCallerWaiting && FWritten >= FWakeAt;
            }
            if (Wake) FCallerCv.notify_one();
        }
    }

    // Asks the write-back helper (started the first time) for a write-back;
    // one asked while another runs follows it, and never waits for it.
    void AskWriteBack()
    {
        {
            std::lock_guard Lock(FMutex);
            FWriteBackAsked = true;
        }
        if (!FWriteBacker.joinable()) FWriteBacker = std::thread([this] { WriteBacks(); });
        else FWriteBackCv.notify_one();
    }

    void WriteBacks()
    {
        TLaps Laps(FProfile != nullptr);
        std::unique_lock Lock(FMutex);
        for (;;) {
            FWriteBackCv.wait(Lock, [&] { return FStop || FWriteBackAsked; });
            if (FStop) return;
            FWriteBackAsked = false;
            Lock.unlock();
            double Idle = 0, Took = 0;
            Laps.Lap(Idle);
            FOut.WriteBack();
            Laps.Lap(Took);
            Lock.lock();
            FWriteBackTime += Took;
            ++FWriteBacks;
        }
    }

    void AddProfile()
    {
        TPipeProfile& P = *FProfile;
        P.Read += FTimes.Read;
        P.Transform += FTimes.Transform;
        P.Handback += FTimes.Handback;
        P.CallerWaits += FTimes.CallerWaits;
        P.Write += FWriterTimes.Write;
        P.WriterWaits += FWriterTimes.WriterWaits;
        P.WriteBack += FWriteBackTime;
        P.Chunks += FChunks;
        P.WriteBacks += FWriteBacks;
        P.Wakeups += FTimes.Wakeups + FWriterWakeups;
    }

    TStream& FIn;
    TStream& FOut;
    const int64_t FBytes;
    const size_t FGranule;
    const int64_t FChunks;
    const size_t FRing;
    std::unique_ptr<uint8_t[]> FBuffers;
    std::unique_ptr<size_t[]> FLengths;  // of each slot's chunk, as issued

    std::mutex FMutex;
    std::condition_variable FCallerCv, FWriterCv, FWriteBackCv;
    int64_t FIssued = 0, FWritten = 0, FDrained = 0;  // chunks so far
    int64_t FWakeAt = 0;                              // FWritten that wakes the calling thread
    bool FEnded = false, FStop = false, FCallerWaiting = false, FWriterWaiting = false, FWriteBackAsked = false;
    std::exception_ptr FWriteError;
    std::thread FWriter, FWriteBacker;

    // Each thread's own, added to the profile once both have stopped.
    TPipeProfile* const FProfile;
    TPipeProfile FTimes, FWriterTimes;
    double FWriteBackTime = 0;
    int64_t FWriteBacks = 0, FWriterWakeups = 0;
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
    TPipe Pipe(In, Out, Bytes, Granule);
    return Pipe.Run(Steps);
}

void ProfilePipes(TPipeProfile* Into) { Profiling.store(Into, std::memory_order_relaxed); }

}  // namespace dk
