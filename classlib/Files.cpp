#include "classlib/Files.h"

#include "classlib/Encoding.h"
#include "classlib/Exceptions.h"
#include "classlib/FileFaults.h"

#include <algorithm>
#include <vector>

#ifdef _WIN32
#include "classlib/Handles.h"
#else
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace dk {

namespace {

template <class C>
size_t NameStartIn(std::basic_string_view<C> Path)
{
    for (size_t i = Path.size(); i > 0; --i)
        if (Path[i - 1] == C('\\') || Path[i - 1] == C('/')) return i;
    // "C:name": relative to the drive's current folder.
    const bool Drive = Path.size() >= 2 && Path[1] == C(':') &&
                       ((Path[0] >= C('A') && Path[0] <= C('Z')) || (Path[0] >= C('a') && Path[0] <= C('z')));
    return Drive ? 2 : 0;
}

}  // namespace

size_t NameStart(std::string_view Path) { return NameStartIn(Path); }
size_t NameStart(std::wstring_view Path) { return NameStartIn(Path); }

std::string ExtractFilePath(std::string_view Path) { return std::string(Path.substr(0, NameStart(Path))); }

std::string ExtractFileName(std::string_view Path) { return std::string(Path.substr(NameStart(Path))); }

// ---- The walk through a folder -----------------------------------------------

namespace {

// One entry of a folder, as the walk sees it.
struct TEntry {
    enum class TKind { File, Folder, Other };
    std::string Name;
    TKind Kind = TKind::Other;
    uint64_t Size = 0;
};

// Name order: the letters A..Z as a..z, then the bytes as they are.
bool NameBefore(const std::string& A, const std::string& B)
{
    const auto Folded = [](const std::string& S, size_t i) {
        const unsigned char c = static_cast<unsigned char>(S[i]);
        return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
    };
    for (size_t i = 0; i < A.size() && i < B.size(); ++i)
        if (Folded(A, i) != Folded(B, i)) return Folded(A, i) < Folded(B, i);
    if (A.size() != B.size()) return A.size() < B.size();
    return A < B;
}

std::string ChildPath(const std::string& Folder, const std::string& Name)
{
#ifdef _WIN32
    constexpr char Separator = '\\';
    const bool Ended = !Folder.empty() && (Folder.back() == '\\' || Folder.back() == '/');
#else
    constexpr char Separator = '/';
    const bool Ended = !Folder.empty() && Folder.back() == '/';
#endif
    return Ended ? Folder + Name : Folder + Separator + Name;
}

std::vector<TEntry> ListFolder(const std::string& Folder);

}  // namespace

std::vector<TFoundFile> FilesUnder(const std::string& Folder)
{
    std::vector<TFoundFile> Found;
    // What is still to be looked at, the next one last: a folder's entries
    // go on in reverse order, so that they come off in name order and a
    // subfolder's files come before its next sibling. No recursion: a
    // deep tree cannot run the stack out.
    struct TPending {
        std::string Path;
        TEntry::TKind Kind;
        uint64_t Size;
    };
    std::vector<TPending> Pending{{Folder, TEntry::TKind::Folder, 0}};
    while (!Pending.empty()) {
        TPending Next = std::move(Pending.back());
        Pending.pop_back();
        if (Next.Kind == TEntry::TKind::File) {
            Found.push_back(TFoundFile{std::move(Next.Path), Next.Size});
            continue;
        }
        std::vector<TEntry> Entries = ListFolder(Next.Path);
        std::sort(Entries.begin(), Entries.end(),
                  [](const TEntry& A, const TEntry& B) { return NameBefore(B.Name, A.Name); });
        for (TEntry& Entry : Entries)
            if (Entry.Kind != TEntry::TKind::Other)
                Pending.push_back(TPending{ChildPath(Next.Path, Entry.Name), Entry.Kind, Entry.Size});
    }
    return Found;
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
    const std::wstring Full = FullPathName(Name);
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

std::wstring FullPathName(const std::wstring& Path)
{
    return GrowingCall([&](wchar_t* B, DWORD N) { return GetFullPathNameW(Path.c_str(), N, B, nullptr); });
}

std::string FullPathName(const std::string& Path) { return Utf8Text(FullPathName(WideText(Path))); }

std::wstring ShortPathName(const std::wstring& Path)
{
    return GrowingCall([&](wchar_t* B, DWORD N) { return GetShortPathNameW(Path.c_str(), B, N); });
}

std::string ShortPathName(const std::string& Path) { return Utf8Text(ShortPathName(WideText(Path))); }

std::string ModuleFileName(HMODULE Module)
{
    // GetModuleFileNameW cuts the name short and returns the buffer's size
    // when it does not fit: ask again with a larger one.
    return Utf8Text(GrowingCall([&](wchar_t* B, DWORD N) { return GetModuleFileNameW(Module, B, N); }));
}

std::string ExecutableFolder() { return ExtractFilePath(ModuleFileName()); }

std::string FinalPathName(const std::string& Path)
{
    const THandle File(CreateFileW(SystemPath(Path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!File) return {};
    const std::wstring Final = GrowingCall([&](wchar_t* B, DWORD N) {
        return GetFinalPathNameByHandleW(File.Get(), B, N, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    });
    if (Final.starts_with(L"\\\\?\\UNC\\")) return Utf8Text(L"\\" + Final.substr(7));
    if (Final.starts_with(L"\\\\?\\")) return Utf8Text(Final.substr(4));
    return Utf8Text(Final);
}

namespace {

std::vector<TEntry> ListFolder(const std::string& Folder)
{
    std::wstring Pattern = SystemPath(Folder);
    if (Pattern.empty() || Pattern.back() != L'\\') Pattern += L'\\';
    Pattern += L'*';
    std::vector<TEntry> Entries;
    WIN32_FIND_DATAW Data;
    const TFindHandle Find(FindFirstFileExW(Pattern.c_str(), FindExInfoBasic, &Data, FindExSearchNameMatch, nullptr,
                                            FIND_FIRST_EX_LARGE_FETCH));
    if (!Find) {
        // The root of an empty drive has not even "." in it.
        if (GetLastError() == ERROR_FILE_NOT_FOUND && DirectoryExists(Folder)) return Entries;
        throw EFOpenError(Folder, FileErrorText(Folder));
    }
    do {
        const std::wstring_view Name = Data.cFileName;
        if (Name == L"." || Name == L"..") continue;
        const DWORD A = Data.dwFileAttributes;
        // A link or a junction: its tag says that it names something else.
        // Wine marks its links with no tag at all, which is no other kind.
        const bool Link = (A & FILE_ATTRIBUTE_REPARSE_POINT) &&
                          (Data.dwReserved0 == 0 || IsReparseTagNameSurrogate(Data.dwReserved0));
        TEntry Entry;
        Entry.Name = Utf8Text(Name);
        Entry.Kind = Link                             ? TEntry::TKind::Other
                     : (A & FILE_ATTRIBUTE_DIRECTORY) ? TEntry::TKind::Folder
                     : (A & FILE_ATTRIBUTE_DEVICE)    ? TEntry::TKind::Other
                                                      : TEntry::TKind::File;
        Entry.Size = uint64_t(Data.nFileSizeHigh) << 32 | Data.nFileSizeLow;
        Entries.push_back(std::move(Entry));
    } while (FindNextFileW(Find.Get(), &Data));
    const DWORD Ended = GetLastError();
    if (Ended != ERROR_NO_MORE_FILES) {
        SetLastError(Ended);
        throw EFOpenError(Folder, FileErrorText(Folder));
    }
    return Entries;
}

}  // namespace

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

std::vector<TEntry> ListFolder(const std::string& Folder)
{
    DIR* Dir = ::opendir(Folder.c_str());
    if (!Dir) throw EFOpenError(Folder, LastErrorText());
    std::vector<TEntry> Entries;
    for (;;) {
        errno = 0;
        const dirent* Found = ::readdir(Dir);
        if (!Found) break;
        const std::string_view Name = Found->d_name;
        if (Name == "." || Name == "..") continue;
        struct stat St;
        if (::fstatat(::dirfd(Dir), Found->d_name, &St, AT_SYMLINK_NOFOLLOW) != 0) {
            const std::string Why = LastErrorText();
            ::closedir(Dir);
            throw EFOpenError(ChildPath(Folder, std::string(Name)), Why);
        }
        // A link is neither followed nor listed.
        TEntry Entry;
        Entry.Name = std::string(Name);
        Entry.Kind = S_ISREG(St.st_mode) ? TEntry::TKind::File
                     : S_ISDIR(St.st_mode) ? TEntry::TKind::Folder
                                           : TEntry::TKind::Other;
        Entry.Size = uint64_t(St.st_size);
        Entries.push_back(std::move(Entry));
    }
    const int Ended = errno;
    ::closedir(Dir);
    if (Ended != 0) {
        errno = Ended;
        throw EFOpenError(Folder, LastErrorText());
    }
    return Entries;
}

}  // namespace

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
