// Files and folders by name. Names are UTF-8; on Windows every call goes to
// the wide API through Encoding.h, so a name reaches the system exactly as
// it is, never as a best-fit look-alike.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "classlib/Streams.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace dk {

// Something of that name exists.
bool PathExists(const std::string& Path);
// A regular file (not a folder or a device) of that name exists.
bool FileExists(const std::string& Path);
bool DirectoryExists(const std::string& Path);
// Deletes a file; false (with the system's error set) when it could not.
bool DeleteFileAt(const std::string& Path);
// Renames From to To, replacing To, and waits until the rename is on disk.
bool RenameFileOver(const std::string& From, const std::string& To);
// Renames From to To only where nothing of that name exists (false, with
// the system's error set, where something does), and waits until the rename
// is on disk.
bool RenameFileNew(const std::string& From, const std::string& To);

// Where the name in a path begins: after its last separator ("\" or "/")
// or after the ":" of a drive ("C:name"); 0 when it has neither. A path
// that ends with a separator (a drive's root, a share "\\server\share\")
// has an empty name. Prefixes such as "\\?\" and "\\?\UNC\" end with a
// separator, so they stay in the folder part.
size_t NameStart(std::string_view Path);
size_t NameStart(std::wstring_view Path);
// The folder part of a path, up to and including its last separator or
// the drive's ":"; "" when it has none.
std::string ExtractFilePath(std::string_view Path);
// The name after the folder part: ExtractFilePath(P) + ExtractFileName(P)
// is P.
std::string ExtractFileName(std::string_view Path);

// A regular file found under a folder: the folder's path as it was given,
// then the names below it, and the file's size in bytes.
struct TFoundFile {
    std::string Path;
    uint64_t Size = 0;
};
// Every regular file under Folder, depth first: the entries of each folder
// in name order (without regard to the case of A..Z, then by their bytes),
// a subfolder's files where its name comes. Links and junctions, to a file
// or a folder, are neither listed nor entered: the walk never leaves Folder
// and never runs in a loop. Raises EFOpenError naming a folder that cannot
// be listed, Folder itself included.
std::vector<TFoundFile> FilesUnder(const std::string& Folder);

#ifdef _WIN32
// The full path of Path, a relative one taken against the current folder.
std::string FullPathName(const std::string& Path);
// The same for a name kept in UTF-16 as the system gave it, valid text or
// not: for names that only ever go back to the system. "" on failure.
std::wstring FullPathName(const std::wstring& Path);
// The name that the file layer hands the system for Path, so that a path of
// any length works: its full path (as FullPathName makes it: ".", ".." and
// trailing dots resolved, a relative one taken against the current folder,
// a reserved name such as CON made the device it names) in the extended
// form, "\\?\C:\..." or "\\?\UNC\server\share\...". A name in the form
// "\\?\" or "\\.\" already goes as it is, and so does one that has no full
// path (the system then refuses it with its own reason). Only the system
// sees this form: what is shown, stored or handed on keeps the ordinary one.
std::wstring SystemPath(const std::string& Path);
// The short (8.3) form of an existing path; "" when the system has none.
std::string ShortPathName(const std::string& Path);
std::wstring ShortPathName(const std::wstring& Path);
// The path of a loaded module; nullptr is the running program.
std::string ModuleFileName(HMODULE Module = nullptr);
// The program's own folder, ending with "\".
std::string ExecutableFolder();
// The name the system finally reaches for an existing path, in the
// ordinary form: links and junctions followed, short (8.3) names made
// long, the letters' case as stored. "" when the path cannot be opened.
std::string FinalPathName(const std::string& Path);
#endif

// "Write safely, then replace": the new contents of Target are written to a
// temporary file beside it, Target + TempSuffix, which Commit flushes to
// disk and renames over Target. Until then Target stays as it was; an
// object destroyed without Commit removes its temporary file. A temporary
// file left over by a killed run is never the only copy of anything, and the
// next writer of the same target replaces it.
class TReplacingFile {
public:
    static constexpr char TempSuffix[] = ".unfinished";

    // Raises EFCreateError, naming Target, when Target is a folder or a
    // device or when the temporary file cannot be made. With KeepExisting
    // an existing Target is never replaced: it raises EFCreateError "It
    // exists already." here, and Commit does when one appeared meanwhile.
    explicit TReplacingFile(const std::string& Target, bool KeepExisting = false);
    ~TReplacingFile();
    TReplacingFile(const TReplacingFile&) = delete;
    TReplacingFile& operator=(const TReplacingFile&) = delete;

    TStream& Stream() { return *FStream; }
    const std::string& TempName() const { return FTempName; }
    // Flushes, closes and renames over the target. Raises EWriteError when
    // the flush fails and EFCreateError when the rename fails; the temporary
    // file is then removed and the target is left as it was.
    void Commit();

private:
    std::string FTarget;
    std::string FTempName;
    bool FKeepExisting;
    std::unique_ptr<TFileStream> FStream;
};

// Writes Bytes as the whole new contents of Target through TReplacingFile.
void WriteFileReplacing(const std::string& Target, std::string_view Bytes);
// The same for a file that the program keeps (the safe list): when the
// folder lets no new file be made but Target exists (an older install in a
// protected folder), Target is rewritten in place instead.
void SaveFileContents(const std::string& Target, std::string_view Bytes);
// The whole contents of a regular file. Raises EFOpenError when it cannot
// be opened and EReadError when reading it fails.
std::string ReadFileBytes(const std::string& Path);

}  // namespace dk
