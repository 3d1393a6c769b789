#include "app/folders.h"

#include <windows.h>

#include <algorithm>

#include "app/config.h"
#include "app/decoder.h"
#include "app/progresstext.h"
#include "classlib/Encoding.h"
#include "classlib/Exceptions.h"
#include "classlib/Files.h"

namespace dk {

namespace {

constexpr char DriveText[] =
    "\"%s\" is a whole drive. Dorva Kess puts folders into the safe, not drives. Nothing was changed.";
constexpr char WindowsText[] =
    "\"%s\" is the Windows folder or lies in it. Dorva Kess does not put Windows into the safe. Nothing was changed.";
constexpr char ProgramText[] =
    "\"%s\" is the folder of Dorva Kess itself, holds it or lies in it. The program cannot "
    "put itself into the safe. Nothing was changed.";
constexpr char RootText[] =
    "\"%s\" is the folder of the safe's list (files.dat), holds it or lies in it. The safe "
    "cannot hold its own list. Nothing was changed.";
constexpr char EmptyText[] = "There is no file in \"%s\" to put into the safe or take out. Nothing was changed.";
constexpr char UnreadableText[] = "%s\nNothing was changed.";

// A folder as the system finally names it, ending with "\": links
// followed and short names made long where it exists.
std::string Placed(const std::string& Folder)
{
    if (Folder.empty()) return {};
    std::string Final = FinalPathName(Folder);
    if (Final.empty()) Final = FullPathName(Folder);
    if (!Final.empty() && Final.back() != '\\') Final += '\\';
    return Final;
}

// Whether the folder Inner is Outer or lies in it; both end with "\".
bool Within(const std::string& Inner, const std::string& Outer)
{
    // The cut follows a "\": never inside a character.
    return !Outer.empty() && Inner.size() >= Outer.size() && Inner[Outer.size() - 1] == '\\' &&
           SamePath(std::string_view(Inner).substr(0, Outer.size()), Outer);
}

bool DriveRoot(const std::string& Folder)
{
    const std::wstring Wide = WideText(Folder);
    std::wstring Volume(Wide.size() + MAX_PATH, L'\0');
    if (GetVolumePathNameW(Wide.c_str(), Volume.data(), DWORD(Volume.size())) &&
        SamePath(Utf8Text(Volume.c_str()), Folder))
        return true;
    // "C:\" and "\\server\share\" whatever the system says of them.
    if (Folder.size() == 3 && Folder[1] == ':') return true;
    return Folder.starts_with("\\\\") && std::count(Folder.begin(), Folder.end(), '\\') == 4;
}

// The last name of a folder's path.
std::string FolderName(std::string Folder)
{
    while (Folder.size() > 1 && (Folder.back() == '\\' || Folder.back() == '/')) Folder.pop_back();
    return ExtractFileName(Folder);
}

// An encrypted copy that a killed run left unfinished beside its file
// (X.DorvaKess.unfinished): ciphertext already, and the next batch over X
// writes it anew. Put into the safe, it would become a listed copy of a
// temporary file.
bool UnfinishedCopy(const std::string& Path)
{
    constexpr std::string_view Suffix = TReplacingFile::TempSuffix;
    return Path.size() > Suffix.size() && SamePath(std::string_view(Path).substr(Path.size() - Suffix.size()), Suffix) &&
           IsTakenOut(std::string_view(Path).substr(0, Path.size() - Suffix.size()));
}

// "'A'", "'A' and 'B'", "3 folders".
std::string Where(const std::vector<std::string>& Folders)
{
    if (Folders.size() > 2) return CountText(Folders.size()) + " folders";
    std::string Text = "'" + FolderName(Folders[0]) + "'";
    if (Folders.size() == 2) Text += " and '" + FolderName(Folders[1]) + "'";
    return Text;
}

std::string Question(const char* Verb, const TFolderTotals& Totals, const char* Rest)
{
    return std::string(Verb) + " " + CountText(Totals.Files) + (Totals.Files == 1 ? " file (" : " files (") +
           SizeText(Totals.Bytes) + ") in " + Where(Totals.Folders) + Rest;
}

}  // namespace

TProtectedPlaces ProtectedPlaces()
{
    wchar_t Windows[MAX_PATH + 1] = {};
    const UINT Length = GetWindowsDirectoryW(Windows, MAX_PATH + 1);
    return {Placed(Length > 0 && Length <= MAX_PATH ? Utf8Text(Windows) : std::string()), Placed(ExecutableFolder()),
            Placed(ExtractFilePath(SafeListFileName(config)))};
}

std::string FolderRefusal(const std::string& Folder, const TProtectedPlaces& Places)
{
    const std::string Final = Placed(Folder);
    if (DriveRoot(Final)) return FormatText(DriveText, {Folder});
    const std::string Windows = Placed(Places.Windows);
    if (Within(Final, Windows)) return FormatText(WindowsText, {Folder});
    const std::string Program = Placed(Places.Program);
    if (Within(Final, Program) || Within(Program, Final)) return FormatText(ProgramText, {Folder});
    const std::string Root = Placed(Places.Root);
    if (Within(Final, Root) || Within(Root, Final)) return FormatText(RootText, {Folder});
    return {};
}

TFolderRequest ExpandFolders(const std::vector<std::string>& Paths, const TProtectedPlaces& Places)
{
    TFolderRequest Request;
    std::string FirstFolder;
    for (const std::string& Path : Paths) {
        if (!DirectoryExists(Path)) {
            Request.Paths.push_back(Path);
            continue;
        }
        if (FirstFolder.empty()) FirstFolder = Path;
        if (const std::string Refusal = FolderRefusal(Path, Places); !Refusal.empty()) throw Exception(Refusal);
        std::vector<TFoundFile> Found;
        try {
            Found = FilesUnder(Path);
        } catch (const Exception& Error) {
            throw Exception(FormatText(UnreadableText, {Error.Message()}));
        }
        // Put in, leaving the encrypted copies alone; or, where there is
        // nothing else, taken out.
        const bool PutIn = std::any_of(Found.begin(), Found.end(),
                                       [](auto& F) { return !IsTakenOut(F.Path) && !UnfinishedCopy(F.Path); });
        TFolderTotals& Totals = PutIn ? Request.PutIn : Request.TakenOut;
        if (!Found.empty()) Totals.Folders.push_back(Path);
        for (const TFoundFile& File : Found) {
            if (IsTakenOut(File.Path) == PutIn || UnfinishedCopy(File.Path)) continue;
            Request.Paths.push_back(File.Path);
            ++Totals.Files;
            Totals.Bytes += File.Size;
        }
    }
    if (Request.Paths.empty() && !FirstFolder.empty()) throw Exception(FormatText(EmptyText, {FirstFolder}));
    return Request;
}

std::string ConfirmText(const TFolderRequest& Request)
{
    std::string Text;
    if (!Request.PutIn.Folders.empty()) Text = Question("Put", Request.PutIn, " into the safe?");
    if (!Request.TakenOut.Folders.empty())
        Text += (Text.empty() ? "" : "\n") + Question("Take", Request.TakenOut, " out of the safe?");
    return Text;
}

}  // namespace dk
