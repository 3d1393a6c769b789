// Byte streams: the interface the cipher and codecs work on, a memory
// stream and a file stream. Sizes and positions are 64-bit throughout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace dk {

class TStream {
public:
    virtual ~TStream() = default;
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    virtual int64_t Size() const = 0;
    virtual int64_t Position() const = 0;
    virtual void SetPosition(int64_t Position) = 0;
    // Reads up to Count bytes at the position; returns how many were read,
    // 0 at the end of the data. A failed read raises EReadError.
    virtual size_t Read(void* Buffer, size_t Count) = 0;
    // Writes at the position; returns how many bytes were taken.
    virtual size_t Write(const void* Buffer, size_t Count) = 0;

    // Reads until Count bytes are in or the data ends; returns the count read.
    size_t ReadFully(void* Buffer, size_t Count);
    // Writes all of Count bytes or raises EWriteError.
    void WriteFully(const void* Buffer, size_t Count);

    // Read and Write at Offset instead of the position, which they leave
    // undefined. Two threads may call them at once: a file reads and
    // writes at the offset as the system offers it, other streams move the
    // position under a lock.
    virtual size_t ReadAt(int64_t Offset, void* Buffer, size_t Count);
    virtual size_t WriteAt(int64_t Offset, const void* Buffer, size_t Count);
    // ReadFully and WriteFully at Offset.
    size_t ReadFullyAt(int64_t Offset, void* Buffer, size_t Count);
    void WriteFullyAt(int64_t Offset, const void* Buffer, size_t Count);

    // A stream that keeps its bytes in memory lends them, so that a reader
    // and a writer of whole runs (the cipher) can do without copies.
    virtual bool InMemory() const { return false; }
    // The bytes at the position, at most Count of them (Count becomes how
    // many), and the position moves past them; only where InMemory.
    virtual const uint8_t* ReadSpan(size_t& Count);
    // Room for Count bytes at the position, which count as written and
    // which the caller fills before it touches the stream again; only
    // where InMemory.
    virtual uint8_t* WriteSpan(size_t Count);
    // Starts putting what was written so far on the disk, where the stream
    // is a file: a later flush then has less to wait for. Failures are left
    // for that flush to report. It may wait for the disk (on Windows it
    // does), so it is called from a thread of its own, while another
    // thread goes on writing.
    virtual void WriteBack() noexcept {}

private:
    std::mutex FAtLock;  // of ReadAt and WriteAt moving the position
};

class TMemoryStream final : public TStream {
public:
    int64_t Size() const override { return static_cast<int64_t>(FData.size()); }
    int64_t Position() const override { return static_cast<int64_t>(FPosition); }
    void SetPosition(int64_t Position) override;
    size_t Read(void* Buffer, size_t Count) override;
    size_t Write(const void* Buffer, size_t Count) override;
    bool InMemory() const override { return true; }
    const uint8_t* ReadSpan(size_t& Count) override;
    uint8_t* WriteSpan(size_t Count) override;

    const std::vector<uint8_t>& Data() const { return FData; }
    void Clear();
    // Clears the bytes held (and any left in spare capacity), then empties
    // the stream: for streams that held plain text or keys.
    void Wipe();

private:
    std::vector<uint8_t> FData;
    size_t FPosition = 0;
};

enum class TFileMode {
    OpenRead,  // existing file, read only; others may read but not write it
    Create,    // new or truncated file, read and write; no sharing at all
};

// A file on disk, opened by its UTF-8 path. Opening raises EFOpenError,
// creating raises EFCreateError, both with the system's reason. Only a
// regular file opens for reading: a folder, a pipe or a device is refused.
class TFileStream final : public TStream {
public:
    TFileStream(const std::string& Path, TFileMode Mode);
    ~TFileStream() override;

    // The size as the system reports it; a failed query raises EStreamError
    // (never a size of 0).
    int64_t Size() const override;
    int64_t Position() const override;
    void SetPosition(int64_t Position) override;
    size_t Read(void* Buffer, size_t Count) override { return ReadSome(Buffer, Count, nullptr); }
    size_t Write(const void* Buffer, size_t Count) override { return WriteSome(Buffer, Count, nullptr); }
    size_t ReadAt(int64_t Offset, void* Buffer, size_t Count) override { return ReadSome(Buffer, Count, &Offset); }
    size_t WriteAt(int64_t Offset, const void* Buffer, size_t Count) override
    {
        return WriteSome(Buffer, Count, &Offset);
    }
    void WriteBack() noexcept override;
    // Puts everything written on disk; raises EWriteError when it fails.
    void Flush();

    const std::string& FileName() const { return FFileName; }

private:
    // At *Offset, or at the position when Offset is null.
    size_t ReadSome(void* Buffer, size_t Count, const int64_t* Offset);
    size_t WriteSome(const void* Buffer, size_t Count, const int64_t* Offset);

    std::string FFileName;
#ifdef _WIN32
    void* FHandle;
#else
    int FHandle;
#endif
};

// The system's text for its last error (errno or GetLastError).
std::string LastErrorText();
// Why an operation on the file at Path failed, from the system's last
// error: in words a person understands where the system's are obscure (a
// file in use by another program, with its name where the system can tell;
// an online-only file that cannot be fetched), otherwise the system's own.
std::string FileErrorText(const std::string& Path);

}  // namespace dk
