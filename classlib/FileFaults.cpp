/*
 * Simulates file failures by asking the seam, if set, and leaving a matching system error behind.
 */
#include "classlib/FileFaults.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

namespace dk {

std::atomic<TFileFaults*> FileFaults{nullptr};

bool InjectedFault(TFileOp Op, const std::string& Path)
{
    // Loaded once, so the null test and the call use the same pointer.
    TFileFaults* Seam = FileFaults.load(std::memory_order_relaxed);
    if (!Seam || !Seam->Fails(Op, Path)) return false;
    const bool Io = Op == TFileOp::Read || Op == TFileOp::Write || Op == TFileOp::Flush;
#ifdef _WIN32
    // A failed Flush reports a write fault; Open, Rename and Delete report denied access.
    SetLastError(Op == TFileOp::Read ? ERROR_READ_FAULT : Io ? ERROR_WRITE_FAULT : ERROR_ACCESS_DENIED);
#else
    errno = Io ? EIO : EACCES;
#endif
    return true;
}

}  // namespace dk
