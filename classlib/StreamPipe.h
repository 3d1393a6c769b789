// Reading, transforming and writing on two cores: bytes go from one stream
// to another in chunks that the calling thread and a helper take in turn.
// Each reads its chunk at the chunk's offset, transforms it and writes it
// there, the writes in the chunks' order: a chunk's bytes never leave the
// core that read them, one thread's read and transform run while the
// other writes, and a slow cipher runs on both cores. A
// second helper starts putting what was written on the disk, so that no
// write ever waits for the disk's write-back. Memory stays two chunks,
// whatever the size; a single chunk goes without helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "classlib/Streams.h"

namespace dk {

struct TPipeSteps {
    // Called for each chunk with the bytes read, on either thread and for
    // two chunks at once; changes them in place into what is written. The
    // first Length / Granule * Granule bytes are written.
    std::function<void(uint8_t* Data, size_t Length)> Transform;
    // Called on the calling thread for each chunk, in order, once its bytes
    // are written: the count written.
    std::function<void(size_t Written)> Written;
};

// Moves Bytes bytes from In's position to Out's, and leaves both positions
// after what was read and written. A read that ends early (the input
// shrank) or fails ends the reading: no chunk after it is written, the
// whole granules of that chunk are still transformed and written, then
// PipeChunks returns the count read and, for a failed read, raises its
// exception (after the writes before it). A failed write raises its
// exception once the helpers have stopped; Written is then not called for
// that chunk or any later one. An exception from Transform or Written (a
// cancel) stops the helpers after the write in hand and passes on.
// Out gets a WriteBack, on a thread of its own, after every WriteBackEvery
// bytes written. Returns Bytes when everything was read.
int64_t PipeChunks(TStream& In, TStream& Out, int64_t Bytes, const TPipeSteps& Steps, size_t Granule = 16);

// The chunk size and the write-back interval.
inline constexpr size_t PipeChunkBytes = size_t(1) << 20;
inline constexpr int64_t WriteBackEvery = int64_t(32) << 20;

// Where the time of the pipes goes, for measuring them: seconds that each
// thread spent on each step and waiting for the other, added up over every
// pipe that ends while profiling is on.
struct TPipeProfile {
    struct TThread {
        double Read = 0, Transform = 0, Write = 0, Waits = 0;
    };
    TThread Caller, Helper;
    double Handback = 0;   // the calling thread's Written calls
    double WriteBack = 0;  // the write-back helper
    int64_t Chunks = 0, WriteBacks = 0, Wakeups = 0;
};
// Profiles every pipe from now on into Into, or none (nullptr). For one
// pipe at a time.
void ProfilePipes(TPipeProfile* Into);

}  // namespace dk
