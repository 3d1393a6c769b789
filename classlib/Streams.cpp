/*
 * Turns partial reads and writes into whole ones, and gives streams over a growable vector and
 * over a file, the latter written once for Windows and once for POSIX calls. The Fully methods
 * repeat the virtual Read, Write, ReadAt or WriteAt until the count is met or a call moves
 * nothing. In the file stream all four end in ReadSome or WriteSome, which take an offset or use
 * the file's own position. A failed file read raises at once, while a failed file write counts as
 * 0 bytes, which WriteFully and WriteFullyAt turn into EWriteError.
 */
#include "classlib/Streams.h"

#include <algorithm>
#include <cstring>

#include "base/wipe.h"
#include "classlib/Encoding.h"
#include "classlib/Exceptions.h"
#include "classlib/FileFaults.h"
#include "classlib/Files.h"
#include "classlib/InUse.h"

#ifdef _WIN32
#include <windows.h>

#include "classlib/Handles.h"
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace dk {

namespace {

// Calls Step(Done) for the bytes still to do until Count are done or it
// does none; returns the count done.
template <class TStep> size_t Repeat(size_t Count, TStep Step)
{
    size_t Done = 0;
    while (Done < Count) {
        // Step gets the count done so far and resumes there: for a Count of 10 with steps giving
        // 4, 4 and 2, it sees 0, 4 and 8.
        const size_t n = Step(Done);
        // Nothing moved means the end of the data or a failed write; without this exit the loop
        // would never end.
        if (n == 0) break;
        Done += n;
    }
    return Done;
}

}  // namespace

size_t TStream::ReadFully(void* Buffer, size_t Count)
{
    auto* p = static_cast<uint8_t*>(Buffer);
    // A short count is no error here: the caller compares it with Count to notice the end of the
    // data.
    return Repeat(Count, [&](size_t Done) { return Read(p + Done, Count - Done); });
}

void TStream::WriteFully(const void* Buffer, size_t Count)
{
    auto* p = static_cast<const uint8_t*>(Buffer);
    // The total falls short only when a Write took nothing; the bytes taken before that stay
    // written.
    if (Repeat(Count, [&](size_t Done) { return Write(p + Done, Count - Done); }) != Count) throw EWriteError();
}

size_t TStream::ReadAt(int64_t Offset, void* Buffer, size_t Count)
{
    // Moving the position and reading must be one step, or another thread's ReadAt or WriteAt
    // could move it in between. Plain Read, Write and SetPosition don't take this lock, so they
    // must not run alongside.
    std::lock_guard Lock(FAtLock);
    SetPosition(Offset);
    return Read(Buffer, Count);
}

size_t TStream::WriteAt(int64_t Offset, const void* Buffer, size_t Count)
{
    std::lock_guard Lock(FAtLock);
    SetPosition(Offset);
    return Write(Buffer, Count);
}

size_t TStream::ReadFullyAt(int64_t Offset, void* Buffer, size_t Count)
{
    auto* p = static_cast<uint8_t*>(Buffer);
    // Each round works out its own offset from Done, so it doesn't matter where the position is
    // left between rounds. The default ReadAt holds its lock for one round, not for the whole run.
    return Repeat(Count, [&](size_t Done) { return ReadAt(Offset + int64_t(Done), p + Done, Count - Done); });
}

void TStream::WriteFullyAt(int64_t Offset, const void* Buffer, size_t Count)
{
    auto* p = static_cast<const uint8_t*>(Buffer);
    if (Repeat(Count, [&](size_t Done) { return WriteAt(Offset + int64_t(Done), p + Done, Count - Done); }) != Count)
        throw EWriteError();
}

const uint8_t* TStream::ReadSpan(size_t&) { throw EStreamError("The stream does not keep its bytes in memory."); }

uint8_t* TStream::WriteSpan(size_t) { throw EStreamError("The stream does not keep its bytes in memory."); }

// ---- TMemoryStream ---------------------------------------------------------

void TMemoryStream::SetPosition(int64_t Position) { FPosition = static_cast<size_t>(std::max<int64_t>(Position, 0)); }

size_t TMemoryStream::Read(void* Buffer, size_t Count)
{
    // A position past the end is allowed and reads as the end; returning here also keeps the
    // subtraction below from wrapping.
    if (FPosition >= FData.size()) return 0;
    size_t n = std::min(Count, FData.size() - FPosition);
    std::memcpy(Buffer, FData.data() + FPosition, n);
    FPosition += n;
    return n;
}

size_t TMemoryStream::Write(const void* Buffer, size_t Count)
{
    // Leaving before the resize means that an empty write past the end doesn't lengthen the data.
    if (Count == 0) return 0;
    // Grows but never shrinks. A gap is filled with zeros: with 10 bytes held, position 15 and
    // Count 5, the size becomes 20 and bytes 10 to 14 are zero.
    if (FPosition + Count > FData.size()) FData.resize(FPosition + Count);
    std::memcpy(FData.data() + FPosition, Buffer, Count);
    FPosition += Count;
    return Count;
}

const uint8_t* TMemoryStream::ReadSpan(size_t& Count)
{
    // With 100 bytes held, position 90 and Count 16, Count becomes 10; at or past the end it
    // becomes 0.
    Count = FPosition >= FData.size() ? 0 : std::min(Count, FData.size() - FPosition);
    // Capped so that a position past the end still gives a pointer no further than the end of the
    // data. The span holds only until the vector grows.
    const uint8_t* Span = FData.data() + std::min(FPosition, FData.size());
    FPosition += Count;
    return Span;
}

uint8_t* TMemoryStream::WriteSpan(size_t Count)
{
    // Growing may move the data, which ends the life of spans lent earlier, so the pointer is
    // taken after it.
    if (FPosition + Count > FData.size()) FData.resize(FPosition + Count);
    uint8_t* Span = FData.data() + FPosition;
    FPosition += Count;
    return Span;
}

void TMemoryStream::Clear()
{
    // The vector keeps its capacity, and the old bytes stay in that memory; Wipe is the one that
    // overwrites them.
    FData.clear();
    FPosition = 0;
}

void TMemoryStream::Wipe()
{
    // Growing to the present capacity doesn't reallocate, and brings the spare bytes within size()
    // so that SecureWipe covers them, even after a Clear.
    FData.resize(FData.capacity());
    if (!FData.empty()) SecureWipe(FData.data(), FData.size());
    Clear();
}

// ---- TFileStream -----------------------------------------------------------

#ifdef _WIN32

std::string LastErrorText()
{
    const DWORD Code = GetLastError();
    TLocalMemory<wchar_t*> Text;
    // The system allocates the text and stores its address through the pointer passed, hence the
    // cast. Placeholders such as %1 stay as they are, since no arguments are given.
    const DWORD Length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, Code, 0, reinterpret_cast<wchar_t*>(Text.Put()), 0, nullptr);
    std::string Result;
    try {
        if (Length && Text) Result = Utf8Text(std::wstring_view(Text.Get(), Length));
    } catch (const EConvertError&) {
    }
    // Also reached when the text didn't convert: code 5 then gives "System error 5."
    if (Result.empty()) Result = "System error " + std::to_string(Code) + ".";
    while (!Result.empty() && (Result.back() == '\n' || Result.back() == '\r' || Result.back() == ' '))
        Result.pop_back();
    return Result;
}

std::string FileErrorText(const std::string& Path)
{
    // Cloud files (placeholders of a sync client) that cannot be fetched.
    constexpr DWORD CloudProviderNotRunning = 362, CloudNetworkUnavailable = 388;
    // Kept at once, because the probe below changes the last error.
    DWORD Code = GetLastError();
    if (Code == ERROR_ACCESS_DENIED) {
        // Replacing or deleting a file that another program holds open is
        // refused as access denied: ask the file whether it is held.
        const THandle Probe(CreateFileW(SystemPath(Path).c_str(), DELETE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!Probe && GetLastError() == ERROR_SHARING_VIOLATION) Code = ERROR_SHARING_VIOLATION;
        // Puts back what the probe changed, so that LastErrorText in the default case still
        // describes the refusal.
        SetLastError(ERROR_ACCESS_DENIED);
    }
    switch (Code) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: {
        const std::string Programs = ProgramsUsing(Path);
        return "It is in use by another program" + (Programs.empty() ? std::string() : " (" + Programs + ")") +
               ". Close it there, then try again.";
    }
    case CloudProviderNotRunning:
        return "It is an online-only file, and the program that fetches it from the cloud is not running.";
    case CloudNetworkUnavailable:
        return "It is an online-only file, and it cannot be fetched without a network connection.";
    default:
        return LastErrorText();
    }
}

TFileStream::TFileStream(const std::string& Path, TFileMode Mode) : FFileName(Path)
{
    const std::wstring Name = SystemPath(Path);
    if (Mode == TFileMode::OpenRead) {
        // An injected fault skips the system call and takes the same path as a real failure.
        FHandle = InjectedFault(TFileOp::Open, Path)
                      ? INVALID_HANDLE_VALUE
                      : CreateFileW(Name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (FHandle == INVALID_HANDLE_VALUE) throw EFOpenError(Path, FileErrorText(Path));
        BY_HANDLE_FILE_INFORMATION Info;
        if (GetFileType(FHandle) != FILE_TYPE_DISK || !GetFileInformationByHandle(FHandle, &Info) ||
            (Info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            // The destructor doesn't run when a constructor throws, so the handle is closed here.
            CloseHandle(FHandle);
            throw EFOpenError(Path, "It is not a regular file.");
        }
    } else {
        FHandle = InjectedFault(TFileOp::Open, Path)
                      ? INVALID_HANDLE_VALUE
                      : CreateFileW(Name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (FHandle == INVALID_HANDLE_VALUE) throw EFCreateError(Path, FileErrorText(Path));
        // A reserved name (NUL, CON, COM1, "nul.txt" in any folder) opens
        // the device it names: nothing is written there.
        if (GetFileType(FHandle) != FILE_TYPE_DISK) {
            CloseHandle(FHandle);
            throw EFCreateError(Path, "It is not a regular file.");
        }
    }
}

TFileStream::~TFileStream() { CloseHandle(FHandle); }

int64_t TFileStream::Size() const
{
    LARGE_INTEGER Size;
    if (!GetFileSizeEx(FHandle, &Size))
        throw EStreamError(FormatText("Cannot read the size of file \"%s\". %s", {FFileName, LastErrorText()}));
    return Size.QuadPart;
}

int64_t TFileStream::Position() const
{
    LARGE_INTEGER Zero{}, Pos{};
    return SetFilePointerEx(FHandle, Zero, &Pos, FILE_CURRENT) ? Pos.QuadPart : 0;
}

void TFileStream::SetPosition(int64_t Position)
{
    LARGE_INTEGER To;
    To.QuadPart = Position;
    SetFilePointerEx(FHandle, To, nullptr, FILE_BEGIN);
}

// An offset goes in the OVERLAPPED of a handle opened for synchronous I/O:
// the call still returns when it is done.
static OVERLAPPED At(const int64_t* Offset)
{
    OVERLAPPED Where{};
    if (Offset) {
        // The offset is split into 32-bit halves: 0x100000010 gives Offset 0x10 and OffsetHigh 1.
        Where.Offset = DWORD(uint64_t(*Offset));
        Where.OffsetHigh = DWORD(uint64_t(*Offset) >> 32);
    }
    return Where;
}

size_t TFileStream::ReadSome(void* Buffer, size_t Count, const int64_t* Offset)
{
    OVERLAPPED Where = At(Offset);
    DWORD Got = 0;
    // The call takes a 32-bit count, so one request is capped at 1 GiB; ReadFully and ReadFullyAt
    // ask again for the rest.
    if (InjectedFault(TFileOp::Read, FFileName) ||
        !ReadFile(FHandle, Buffer, DWORD(std::min<size_t>(Count, 1u << 30)), &Got, Offset ? &Where : nullptr)) {
        // A read at the position reports the end as success with 0 bytes, but one with an offset
        // fails with this code; both come out as 0.
        if (Offset && GetLastError() == ERROR_HANDLE_EOF) return 0;  // an offset at or past the end
        throw EReadError(FFileName, FileErrorText(FFileName));
    }
    return Got;
}

size_t TFileStream::WriteSome(const void* Buffer, size_t Count, const int64_t* Offset)
{
    OVERLAPPED Where = At(Offset);
    DWORD Put = 0;
    if (InjectedFault(TFileOp::Write, FFileName) ||
        !WriteFile(FHandle, Buffer, DWORD(std::min<size_t>(Count, 1u << 30)), &Put, Offset ? &Where : nullptr))
        return 0;
    return Put;
}

void TFileStream::WriteBack() noexcept
{
    // Windows offers no way to start the write-back alone: the flush waits
    // for it, on a thread where waiting holds up nobody. (Windows lets one
    // call at a time into a handle opened for synchronous I/O, so a write
    // made meanwhile waits for it there; Wine runs both at once.)
    FlushFileBuffers(FHandle);
}

void TFileStream::Flush()
{
    if (InjectedFault(TFileOp::Flush, FFileName) || !FlushFileBuffers(FHandle)) throw EWriteError();
}

#else

// Offsets are cast to off_t below, and a 32-bit one would cut those from 2 GiB up.
static_assert(sizeof(off_t) == 8, "file positions and sizes need 64 bits (_FILE_OFFSET_BITS=64)");

std::string LastErrorText()
{
    std::string Text = std::strerror(errno);
    return Text + ".";
}

std::string FileErrorText(const std::string&) { return LastErrorText(); }

TFileStream::TFileStream(const std::string& Path, TFileMode Mode) : FFileName(Path)
{
    if (Mode == TFileMode::OpenRead) {
        FHandle = InjectedFault(TFileOp::Open, Path) ? -1 : ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
        if (FHandle < 0) throw EFOpenError(Path, LastErrorText());
        struct stat St;
        // A folder can be opened read-only, so open alone doesn't refuse it. The check asks the
        // open descriptor, not the path, and so concerns the very file that will be read.
        if (fstat(FHandle, &St) != 0 || !S_ISREG(St.st_mode)) {
            ::close(FHandle);
            throw EFOpenError(Path, "It is not a regular file.");
        }
    } else {
        FHandle = InjectedFault(TFileOp::Open, Path)
                      ? -1
                      : ::open(Path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (FHandle < 0) throw EFCreateError(Path, LastErrorText());
        struct stat St;
        if (fstat(FHandle, &St) != 0 || !S_ISREG(St.st_mode)) {
            ::close(FHandle);
            throw EFCreateError(Path, "It is not a regular file.");
        }
    }
}

TFileStream::~TFileStream() { ::close(FHandle); }

int64_t TFileStream::Size() const
{
    struct stat St;
    if (fstat(FHandle, &St) != 0)
        throw EStreamError(FormatText("Cannot read the size of file \"%s\". %s", {FFileName, LastErrorText()}));
    return static_cast<int64_t>(St.st_size);
}

int64_t TFileStream::Position() const { return static_cast<int64_t>(::lseek(FHandle, 0, SEEK_CUR)); }

void TFileStream::SetPosition(int64_t Position) { ::lseek(FHandle, static_cast<off_t>(Position), SEEK_SET); }

size_t TFileStream::ReadSome(void* Buffer, size_t Count, const int64_t* Offset)
{
    if (InjectedFault(TFileOp::Read, FFileName)) throw EReadError(FFileName, LastErrorText());
    Count = std::min<size_t>(Count, 1u << 30);
    for (;;) {
        const ssize_t n = Offset ? ::pread(FHandle, Buffer, Count, static_cast<off_t>(*Offset))
                                 : ::read(FHandle, Buffer, Count);
        if (n >= 0) return static_cast<size_t>(n);
        // A signal that interrupts the call before any byte was read is no failure: the same read
        // is made again.
        if (errno != EINTR) throw EReadError(FFileName, LastErrorText());
    }
}

size_t TFileStream::WriteSome(const void* Buffer, size_t Count, const int64_t* Offset)
{
    if (InjectedFault(TFileOp::Write, FFileName)) return 0;
    Count = std::min<size_t>(Count, 1u << 30);
    for (;;) {
        const ssize_t n = Offset ? ::pwrite(FHandle, Buffer, Count, static_cast<off_t>(*Offset))
                                 : ::write(FHandle, Buffer, Count);
        if (n >= 0) return static_cast<size_t>(n);
        // Other errors come back as 0 bytes, which ends the loop of WriteFully or WriteFullyAt
        // with EWriteError.
        if (errno != EINTR) return 0;
    }
}

// Offset 0 with length 0 covers the file to its end. This flag starts the writing without waiting
// for it to finish, so only Flush tells whether the data reached the disk.
void TFileStream::WriteBack() noexcept { ::sync_file_range(FHandle, 0, 0, SYNC_FILE_RANGE_WRITE); }

void TFileStream::Flush()
{
    if (InjectedFault(TFileOp::Flush, FFileName) || ::fsync(FHandle) != 0) throw EWriteError();
}

#endif

}  // namespace dk
