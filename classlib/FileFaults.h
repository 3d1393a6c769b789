// A seam for tests: the file layer asks it before each operation on a file,
// and an operation it names fails as a failing disk would make it fail,
// with the system's error set. Nothing is asked while no seam is set, as in
// the program.
#pragma once

#include <atomic>
#include <string>

namespace dk {

enum class TFileOp { Open, Read, Write, Flush, Rename, Delete };

class TFileFaults {
public:
    virtual ~TFileFaults() = default;
    // Whether this operation on this file fails. Called on the thread that
    // does it.
    virtual bool Fails(TFileOp Op, const std::string& Path) = 0;
};

// The seam of the process; null in the program.
extern std::atomic<TFileFaults*> FileFaults;

// Whether the seam fails this operation; when it does, the system's last
// error (errno elsewhere) is set as the real failure would set it.
bool InjectedFault(TFileOp Op, const std::string& Path);

}  // namespace dk
