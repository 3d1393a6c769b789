#include "classlib/StreamPipe.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "base/wipe.h"

namespace dk {

namespace {

// A chunk goes round: read into a free slot, transformed, written, and
// handed back to the calling thread (its Written call), which frees it.
enum class TSlotState { Free, Filled, Transformed, Written };

struct TSlot {
    TSlotState State = TSlotState::Free;
    size_t Got = 0, Length = 0;
    std::exception_ptr ReadError;
};

class TPipe {
public:
    TPipe(TStream& In, TStream& Out, int64_t Bytes, size_t Granule)
        : FIn(In), FOut(Out), FBytes(Bytes), FGranule(Granule),
          FChunks((Bytes + int64_t(PipeChunkBytes) - 1) / int64_t(PipeChunkBytes)),
          FRing(size_t(std::min<int64_t>(FChunks, PipeRing))),
          FBuffers(std::make_unique_for_overwrite<uint8_t[]>(FRing * PipeChunkBytes))
    {
    }

    ~TPipe()
    {
        {
            std::lock_guard Lock(FMutex);
            FStop = true;
        }
        FChanged.notify_all();
        if (FReader.joinable()) FReader.join();
        if (FWriter.joinable()) FWriter.join();
        SecureWipe(FBuffers.get(), FRing * PipeChunkBytes);
    }

    TPipe(const TPipe&) = delete;
    TPipe& operator=(const TPipe&) = delete;

    int64_t Run(const TPipeSteps& Steps)
    {
        FReader = std::thread([this] { ReadChunks(); });
        FWriter = std::thread([this] { WriteChunks(); });

        int64_t Read = 0, Issued = 0;
        std::exception_ptr ReadError;
        while (Issued < FChunks) {
            TSlot& S = Slot(Issued);
            std::unique_lock Lock(FMutex);
            if (!AwaitOrDrain(Lock, Steps, [&] { return S.State == TSlotState::Filled; })) break;
            const size_t Got = S.Got;
            ReadError = S.ReadError;
            Lock.unlock();
            // A failed or short read is the last chunk.
            const bool Ended = ReadError || Got != ChunkLength(Issued);

            const size_t Length = Got / FGranule * FGranule;
            if (Length) Steps.Transform(Data(Issued), Length);
            Lock.lock();
            S.Length = Length;
            S.State = TSlotState::Transformed;
            Lock.unlock();
            FChanged.notify_all();
            Read += int64_t(Got);
            ++Issued;
            if (Ended) break;
        }
        std::exception_ptr WriteError;
        {
            std::unique_lock Lock(FMutex);
            AwaitOrDrain(Lock, Steps, [&] { return FDrained == Issued; });
            WriteError = FWriteError;
        }
        if (WriteError) std::rethrow_exception(WriteError);
        if (ReadError) std::rethrow_exception(ReadError);
        return Read;
    }

private:
    TSlot& Slot(int64_t Chunk) { return FSlots[size_t(Chunk) % FRing]; }
    uint8_t* Data(int64_t Chunk) { return FBuffers.get() + size_t(Chunk) % FRing * PipeChunkBytes; }
    // The bytes of a chunk: whole chunks but the last.
    size_t ChunkLength(int64_t Chunk) const
    {
        return size_t(std::min<int64_t>(int64_t(PipeChunkBytes), FBytes - Chunk * int64_t(PipeChunkBytes)));
    }

    // Waits, with the lock held, until Ready() or a failed write (false);
    // meanwhile hands every written chunk back in order.
    template <class F>
    bool AwaitOrDrain(std::unique_lock<std::mutex>& Lock, const TPipeSteps& Steps, F Ready)
    {
        for (;;) {
            if (FWriteError) return false;
            while (FDrained < FChunks && Slot(FDrained).State == TSlotState::Written) {
                TSlot& S = Slot(FDrained);
                const size_t Length = S.Length;
                S = TSlot();
                ++FDrained;
                Lock.unlock();
                FChanged.notify_all();
                Steps.Written(Length);
                Lock.lock();
                if (FWriteError) return false;
            }
            if (Ready()) return true;
            FChanged.wait(Lock);
        }
    }

    void ReadChunks()
    {
        for (int64_t i = 0; i < FChunks; ++i) {
            TSlot& S = Slot(i);
            {
                std::unique_lock Lock(FMutex);
                FChanged.wait(Lock, [&] { return FStop || S.State == TSlotState::Free; });
                if (FStop) return;
            }
            const size_t Want = ChunkLength(i);
            size_t Got = 0;
            std::exception_ptr Error;
            try {
                Got = FIn.ReadFully(Data(i), Want);
            } catch (...) {
                Error = std::current_exception();
            }
            {
                std::lock_guard Lock(FMutex);
                S.Got = Got;
                S.ReadError = Error;
                S.State = TSlotState::Filled;
            }
            FChanged.notify_all();
            if (Error || Got != Want) return;
        }
    }

    void WriteChunks()
    {
        int64_t SinceWriteBack = 0;
        for (int64_t i = 0; i < FChunks; ++i) {
            TSlot& S = Slot(i);
            size_t Length;
            {
                std::unique_lock Lock(FMutex);
                FChanged.wait(Lock, [&] { return FStop || S.State == TSlotState::Transformed; });
                if (FStop) return;
                Length = S.Length;
            }
            try {
                FOut.WriteFully(Data(i), Length);
                SinceWriteBack += int64_t(Length);
                if (SinceWriteBack >= WriteBackEvery) {
                    FOut.WriteBack();
                    SinceWriteBack = 0;
                }
            } catch (...) {
                std::lock_guard Lock(FMutex);
                FWriteError = std::current_exception();
                FStop = true;
            }
            {
                std::lock_guard Lock(FMutex);
                if (!FWriteError) S.State = TSlotState::Written;
            }
            FChanged.notify_all();
            if (FWriteError) return;
        }
    }

    TStream& FIn;
    TStream& FOut;
    const int64_t FBytes;
    const size_t FGranule;
    const int64_t FChunks;
    const size_t FRing;
    std::unique_ptr<uint8_t[]> FBuffers;

    std::mutex FMutex;
    std::condition_variable FChanged;
    TSlot FSlots[PipeRing];
    int64_t FDrained = 0;  // chunks handed back
    bool FStop = false;
    std::exception_ptr FWriteError;
    std::thread FReader, FWriter;
};

}  // namespace

int64_t PipeChunks(TStream& In, TStream& Out, int64_t Bytes, const TPipeSteps& Steps, size_t Granule)
{
    if (Bytes <= 0) return 0;
    TPipe Pipe(In, Out, Bytes, Granule);
    return Pipe.Run(Steps);
}

}  // namespace dk
