#include "classlib/Files.h"

#include "classlib/Encoding.h"
#include "classlib/Exceptions.h"
#include "classlib/FileFaults.h"

#ifdef _WIN32
#include <vector>
#else
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace dk {

std::string ExtractFilePath(std::string_view Path)
{
    const size_t Cut = Path.find_last_of("\\/:");
    return Cut == std::string_view::npos ? std::string() : std::string(Path.substr(0, Cut + 1));
}

#ifdef _WIN32

namespace {

DWORD Attributes(const std::string& Path) { return GetFileAttributesW(SystemPath(Path).c_str()); }

// Calls Fill(Buffer, Size) until the buffer was large enough; Fill returns
// the length written, or the size needed when the buffer was too small, or
// 0 on failure. The result is "" on failure.
template <class F>
std::wstring GrowingCall(F Fill, DWORD Start = MAX_PATH)
{
    std::vector<wchar_t> Buffer(Start);
    for (;;) {
        const DWORD Length = Fill(Buffer.data(), DWORD(Buffer.size()));
        if (Length == 0) return std::wstring();
        if (Length < Buffer.size()) return std::wstring(Buffer.data(), Length);
        Buffer.resize(std::max<size_t>(Length + 1, Buffer.size() * 2));
    }
}

std::wstring FullPath(const std::wstring& Name)
{
    return GrowingCall([&](wchar_t* B, DWORD N) { return GetFullPathNameW(Name.c_str(), N, B, nullptr); });
}

// Names the system takes as they are: extended ("\\?\"), devices ("\\.\")
// and the system's own ("\??\").
bool IsVerbatim(std::wstring_view Name)
{
    return Name.size() >= 4 && Name[0] == L'\\' && Name[3] == L'\\' &&
           ((Name[1] == L'\\' && (Name[2] == L'?' || Name[2] == L'.')) || (Name[1] == L'?' && Name[2] == L'?'));
}

}  // namespace

std::wstring SystemPath(const std::string& Path)
{
    const std::wstring Name = WideText(Path);
    if (IsVerbatim(Name)) return Name;
    const std::wstring Full = FullPath(Name);
    if (Full.empty()) return Name;
    if (IsVerbatim(Full)) return Full;  // a reserved name: "CON" is "\\.\CON"
    if (Full.size() >= 3 && Full[1] == L':' && Full[2] == L'\\') return L"\\\\?\\" + Full;
    if (Full.size() >= 2 && Full[0] == L'\\' && Full[1] == L'\\') return L"\\\\?\\UNC" + Full.substr(1);
    return Full;
}

bool PathExists(const std::string& Path) { return Attributes(Path) != INVALID_FILE_ATTRIBUTES; }

bool FileExists(const std::string& Path)
{
    const DWORD A = Attributes(Path);
    return A != INVALID_FILE_ATTRIBUTES && !(A & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& Path)
{
    const DWORD A = Attributes(Path);
    return A != INVALID_FILE_ATTRIBUTES && (A & FILE_ATTRIBUTE_DIRECTORY);
}

bool DeleteFileAt(const std::string& Path)
{
    return !InjectedFault(TFileOp::Delete, Path) && DeleteFileW(SystemPath(Path).c_str()) != 0;
}

bool RenameFileOver(const std::string& From, const std::string& To)
{
    return !InjectedFault(TFileOp::Rename, To) && MoveFileExW(SystemPath(From).c_str(), SystemPath(To).c_str(),
                                                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool RenameFileNew(const std::string& From, const std::string& To)
{
    return !InjectedFault(TFileOp::Rename, To) &&
           MoveFileExW(SystemPath(From).c_str(), SystemPath(To).c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

std::string FullPathName(const std::string& Path) { return Utf8Text(FullPath(WideText(Path))); }

std::string ShortPathName(const std::string& Path)
{
    const std::wstring Name = WideText(Path);
    return Utf8Text(GrowingCall([&](wchar_t* B, DWORD N) { return GetShortPathNameW(Name.c_str(), B, N); }));
}

std::string ModuleFileName(HMODULE Module)
{
    // GetModuleFileNameW cuts the name short and returns the buffer's size
    // when it does not fit: ask again with a larger one.
    return Utf8Text(GrowingCall([&](wchar_t* B, DWORD N) { return GetModuleFileNameW(Module, B, N); }));
}

std::string ExecutableFolder() { return ExtractFilePath(ModuleFileName()); }

#else

bool PathExists(const std::string& Path)
{
    struct stat St;
    return ::stat(Path.c_str(), &St) == 0;
}

bool FileExists(const std::string& Path)
{
    struct stat St;
    return ::stat(Path.c_str(), &St) == 0 && S_ISREG(St.st_mode);
}

bool DirectoryExists(const std::string& Path)
{
    struct stat St;
    return ::stat(Path.c_str(), &St) == 0 && S_ISDIR(St.st_mode);
}

bool DeleteFileAt(const std::string& Path)
{
    return !InjectedFault(TFileOp::Delete, Path) && ::unlink(Path.c_str()) == 0;
}

namespace {

// A rename is on disk once its folder is.
void SyncFolderOf(const std::string& Path)
{
    const std::string Folder = ExtractFilePath(Path);
    const int Dir = ::open(Folder.empty() ? "." : Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Dir >= 0) {
        ::fsync(Dir);
        ::close(Dir);
    }
}

}  // namespace

bool RenameFileOver(const std::string& From, const std::string& To)
{
    if (InjectedFault(TFileOp::Rename, To) || std::rename(From.c_str(), To.c_str()) != 0) return false;
    SyncFolderOf(To);
    return true;
}

bool RenameFileNew(const std::string& From, const std::string& To)
{
    if (InjectedFault(TFileOp::Rename, To)) return false;
    if (::renameat2(AT_FDCWD, From.c_str(), AT_FDCWD, To.c_str(), RENAME_NOREPLACE) != 0) {
        // A file system that cannot rename so: a second name, then the
        // first one goes; link refuses an existing To as well.
        if (errno != EINVAL || ::link(From.c_str(), To.c_str()) != 0) return false;
        ::unlink(From.c_str());
    }
    SyncFolderOf(To);
    return true;
}

#endif

// ---- TReplacingFile ----------------------------------------------------------

TReplacingFile::TReplacingFile(const std::string& Target, bool KeepExisting)
    : FTarget(Target), FTempName(Target + TempSuffix), FKeepExisting(KeepExisting)
{
    // One look at the target: under Wine a name that is not there costs a
    // search of its folder.
    const bool Exists = PathExists(Target);
    if (KeepExisting && Exists) throw EFCreateError(Target, "It exists already.");
    // Never rename over a folder or a device.
    if (Exists && !FileExists(Target)) throw EFCreateError(Target, "It is not a regular file.");
    try {
        FStream = std::make_unique<TFileStream>(FTempName, TFileMode::Create);
    } catch (const EFCreateError& Error) {
        // Name the file the caller asked for, with the system's reason.
        const std::string Shown = EFCreateError(FTempName, "").Message();
        throw EFCreateError(Target, std::string_view(Error.Message()).substr(Shown.size()));
    }
}

TReplacingFile::~TReplacingFile()
{
    if (FStream) {
        FStream.reset();
        DeleteFileAt(FTempName);
    }
}

void TReplacingFile::Commit()
{
    try {
        FStream->Flush();
    } catch (...) {
        FStream.reset();
        DeleteFileAt(FTempName);
        throw;
    }
    FStream.reset();
    if (!(FKeepExisting ? RenameFileNew(FTempName, FTarget) : RenameFileOver(FTempName, FTarget))) {
        EFCreateError Error(FTarget,
                            FKeepExisting && PathExists(FTarget) ? "It exists already." : FileErrorText(FTarget));
        DeleteFileAt(FTempName);
        throw Error;
    }
}

void WriteFileReplacing(const std::string& Target, std::string_view Bytes)
{
    TReplacingFile File(Target);
    File.Stream().WriteFully(Bytes.data(), Bytes.size());
    File.Commit();
}

void SaveFileContents(const std::string& Target, std::string_view Bytes)
{
    std::unique_ptr<TReplacingFile> File;
    try {
        File = std::make_unique<TReplacingFile>(Target);
    } catch (const EFCreateError&) {
        if (!FileExists(Target)) throw;
        TFileStream InPlace(Target, TFileMode::Create);
        InPlace.WriteFully(Bytes.data(), Bytes.size());
        InPlace.Flush();
        return;
    }
    File->Stream().WriteFully(Bytes.data(), Bytes.size());
    File->Commit();
}

std::string ReadFileBytes(const std::string& Path)
{
    TFileStream File(Path, TFileMode::OpenRead);
    std::string Content;
    char Buffer[65536];
    // Read to the end rather than trusting the size: the file may change
    // while it is read.
    for (;;) {
        const size_t n = File.Read(Buffer, sizeof Buffer);
        if (n == 0) break;
        Content.append(Buffer, n);
    }
    return Content;
}

}  // namespace dk
