// Reading ahead and writing behind: bytes go from one stream to another
// through a small ring of chunk buffers, a helper thread reading the next
// chunks and another writing the last ones while the calling thread works
// on the chunk between them. Memory stays a few chunks, whatever the size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "classlib/Streams.h"

namespace dk {

struct TPipeSteps {
    // Called on the calling thread for each chunk, in order, with the
    // bytes read; changes them in place into what is written. The first
    // Length / Granule * Granule bytes are written.
    std::function<void(uint8_t* Data, size_t Length)> Transform;
    // Called on the calling thread for each chunk, in order, once its bytes
    // are written: the count written.
    std::function<void(size_t Written)> Written;
};

// Moves Bytes bytes from In's position to Out's. A read that ends early
// (the input shrank) or fails ends the reading: the whole granules of that
// chunk are still transformed and written, then PipeChunks returns the
// count read and, for a failed read, raises its exception (after the
// writes before it). A failed write raises its exception once both helpers
// have stopped; Written is then not called for that chunk or any later one.
// Out gets a WriteBack after every WriteBackEvery bytes written.
// Returns Bytes when everything was read.
int64_t PipeChunks(TStream& In, TStream& Out, int64_t Bytes, const TPipeSteps& Steps, size_t Granule = 16);

// The chunk size, the ring's length and the write-back interval.
inline constexpr size_t PipeChunkBytes = size_t(1) << 20;
inline constexpr size_t PipeRing = 4;
inline constexpr int64_t WriteBackEvery = int64_t(32) << 20;

}  // namespace dk
